// The bytes of a video elementary stream read at any offset, for the tools that copy pieces of it and
// look at a few bytes where a picture starts: the file itself, or the video of a container.
#pragma once

#include <cstdint>

namespace velmora {

class IStreamBytes {
  public:
    virtual ~IStreamBytes() = default;
    // Copies up to Count bytes of the stream from Offset into Data and returns how many: fewer only
    // where the stream ends. Throws EByteSourceError when the file cannot be read.
    virtual int64_t ReadAt(uint8_t* Data, int64_t Count, int64_t Offset) = 0;
    // The stream's length in bytes; a container's may take one pass over the file to learn.
    virtual int64_t Size() = 0;
    // The open file when the stream is the file itself, so a copy may stay in the kernel
    // (copy_file_range); -1 when its bytes must come through ReadAt.
    virtual int FileDescriptor() const = 0;
};

}  // namespace velmora
