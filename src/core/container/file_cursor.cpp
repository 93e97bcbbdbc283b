#include "container/file_cursor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "container/container_error.h"
#include "io/file_handle.h"
#include "io/system_error.h"

namespace velmora {

TFileCursor::TFileCursor(int Fd, int64_t Offset, std::string FileName, int32_t BlockSize)
    : FFd(Fd),
      FFileName(std::move(FileName)),
      FBlockSize(std::max(BlockSize, kMaxContiguous)),
      FBuffer(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kMaxContiguous + FBlockSize))),
      FData(FBuffer.get() + kMaxContiguous),
      FEnd(Offset) {
    struct stat info {};
    FSize = ::fstat(Fd, &info) == 0 ? info.st_size : 0;
}

bool TFileCursor::Fill(int32_t Count) {
    while (FAvailable < Count && !FEnded) {
        // The unread tail goes just before the block, so tail and block form one run of bytes.
        uint8_t* block = FBuffer.get() + kMaxContiguous;
        std::memmove(block - FAvailable, FData, static_cast<size_t>(FAvailable));
        FData = block - FAvailable;
        const TTransfer read = ReadAt(FFd, block, FBlockSize, FEnd);
        if (read.Error != 0) {
            throw EContainerReadError("Unable to read from file " + FFileName + ": " + ErrnoText(read.Error));
        }
        const auto got = static_cast<int32_t>(read.Count);
        FEnded = got < FBlockSize;
        FAvailable += got;
        FEnd += got;
    }
    return FAvailable >= Count;
}

int64_t TFileCursor::Skip(int64_t Count) {
    if (Count <= FAvailable) {
        Advance(static_cast<int32_t>(Count));
        return Count;
    }
    const int64_t beyond = std::min(Count - FAvailable, std::max<int64_t>(FSize - FEnd, 0));
    const int64_t passed = FAvailable + beyond;
    FData += FAvailable;
    FAvailable = 0;
    FEnd += beyond;
    if (passed < Count) {
        // The size known at opening is passed: the file may have grown, so read on to be sure.
        if (Ensure(1)) {
            return passed + Skip(Count - passed);
        }
    }
    return passed;
}

}  // namespace velmora
