// The video elementary stream of a program or transport stream read at any offset, for the editing
// tools: a sparse index of restart points is built as the file is demultiplexed, so a read far from
// the last one demultiplexes at most one index step of video, and sequential reads go straight on.
#pragma once

#include <memory>
#include <string>

#include "container/container_file.h"
#include "container/video_index.h"
#include "io/stream_bytes.h"

namespace velmora {

class TContainerVideoBytes : public IStreamBytes {
  public:
    // The video of Info.Streams[Index] (which must exist) of the open file Fd (borrowed; it must stay
    // open); FileName names it in error messages. Info is that of a program or transport stream.
    // Spacing: elementary-stream bytes between restart points (tests use small ones).
    TContainerVideoBytes(int Fd, std::string FileName, const TContainerInfo& Info, size_t Index,
                         int64_t Spacing = TVideoIndex::kDefaultSpacing);

    // Reads demultiplex only as far as they reach: a read near the start of a large file is quick.
    // Throws EContainerReadError when the file cannot be read.
    int64_t ReadAt(uint8_t* Data, int64_t Count, int64_t Offset) override;
    // Demultiplexes to the end the first time (indexing the whole stream), then answers at once.
    int64_t Size() override;
    int FileDescriptor() const override { return -1; }

    // Restart points kept so far.
    size_t IndexSize() const { return FIndex.Size(); }

  private:
    // Makes the source deliver Offset next; false when the stream ends before it.
    bool MoveTo(int64_t Offset);
    std::unique_ptr<IByteSource> OpenAt(TRestartPoint From);

    int FFd;
    std::string FFileName;
    TContainerFormat FFormat;
    TVideoStream FStream;
    TVideoIndex FIndex;
    std::unique_ptr<IByteSource> FSource;
    int64_t FSize = -1;  // known once a read has met the end
};

// Random access to the elementary stream of Info.Streams[Index] of the open file Fd (borrowed): the
// file itself for an elementary stream, else its demultiplexed video.
std::unique_ptr<IStreamBytes> OpenStreamBytes(int Fd, const std::string& FileName, const TContainerInfo& Info,
                                              size_t Index);

}  // namespace velmora
