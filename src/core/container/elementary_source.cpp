/*
 * Reads an elementary-stream file at Offset plus the bytes delivered so far, with no buffer of its
 * own. Skip only moves the position, bounded by the file's size at that moment.
 */
#include "container/elementary_source.h"

#include <sys/stat.h>

#include <algorithm>

#include "container/container_error.h"
#include "io/file_handle.h"
#include "io/system_error.h"

namespace velmora {

TElementarySource::TElementarySource(int Fd, int64_t Offset, std::string FileName)
    : FFd(Fd), FOffset(Offset), FFileName(std::move(FileName)) {}

int64_t TElementarySource::Read(uint8_t* Data, int64_t Count) {
    const TTransfer read = ReadAt(FFd, Data, Count, FOffset + FPosition);
    // Position counts the bytes ReadAt reports as transferred, even when it also reports an error.
    FPosition += read.Count;
    if (read.Error != 0) {
        throw EContainerReadError("Unable to read from file " + FFileName + ": " + ErrnoText(read.Error));
    }
    return read.Count;
}

int64_t TElementarySource::Skip(int64_t Count) {
    struct stat info {};
    // The size comes from fstat on each call, so a growing file can be skipped further. When fstat
    // fails, nothing is skipped.
    const int64_t left =
        ::fstat(FFd, &info) == 0 ? std::max<int64_t>(info.st_size - FOffset - FPosition, 0) : 0;
    const int64_t passed = std::min(Count, left);
    FPosition += passed;
    return passed;
}

}  // namespace velmora
