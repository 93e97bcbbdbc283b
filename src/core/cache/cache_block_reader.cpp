// The cache's block reader.
#include "cache/cache_block_reader.h"

#include <algorithm>
#include <cstring>

#include "io/file_handle.h"

namespace velmora {

TCacheBlockReader::TCacheBlockReader(int Fd, int64_t FileSize, int64_t Offset) : FFd(Fd), FOffset(Offset) {
    // Read-ahead starts only when more than one block follows Offset. If it does not start, or
    // does not get started, a plain block buffer is allocated instead and NextBlock fills it with
    // ReadAt.
    if (FileSize - Offset > kBlockSize) {
        FAhead = StartReadAhead(Fd, Offset, kBlockSize);
    }
    if (!FAhead) {
        FBuffer = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
    }
}

TCacheBlockReader::~TCacheBlockReader() {
    // The worker stops before the caller closes the file it reads.
    if (FAhead) {
        FAhead->Stop();
    }
}

// Copies Count bytes across block boundaries and returns fewer when the file ends. For example,
// asking for 10 bytes with 4 left returns 4.
int32_t TCacheBlockReader::ReadAcross(uint8_t* Data, int32_t Count) {
    int32_t done = 0;
    while (done < Count) {
        if (FNext == FSize && !NextBlock()) {
            break;
        }
        const int32_t take = std::min(Count - done, FSize - FNext);
        std::memcpy(Data + done, FData + FNext, static_cast<size_t>(take));
        FNext += take;
        done += take;
    }
    return done;
}

bool TCacheBlockReader::NextBlock() {
    // FOffset moves forward only in the plain-buffer mode, where this reader tracks its own file
    // position. A block size of zero or less reports the end.
    FNext = 0;
    if (FAhead) {
        const TReadAhead::TBlock block = FAhead->Next();
        FData = block.Data;
        FSize = block.Size;
    } else {
        FData = FBuffer.get();
        FSize = static_cast<int32_t>(ReadAt(FFd, FBuffer.get(), kBlockSize, FOffset).Count);
        FOffset += FSize;
    }
    return FSize > 0;
}

}  // namespace velmora
