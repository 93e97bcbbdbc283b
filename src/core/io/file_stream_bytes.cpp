/*
 * Reads an elementary stream directly from a borrowed file descriptor at any offset, and turns a
 * failed read or fstat into EByteSourceError naming the file and the system's reason.
 */
#include "io/file_stream_bytes.h"

#include <sys/stat.h>

#include <cerrno>

#include "io/byte_source.h"
#include "io/file_handle.h"
#include "io/system_error.h"

namespace velmora {

TFileStreamBytes::TFileStreamBytes(int Fd, std::string FileName) : FFd(Fd), FFileName(std::move(FileName)) {}

int64_t TFileStreamBytes::ReadAt(uint8_t* Data, int64_t Count, int64_t Offset) {
    const TTransfer read = velmora::ReadAt(FFd, Data, Count, Offset);
    if (read.Error != 0) {
        throw EByteSourceError("Unable to read from file " + FFileName + ": " + ErrnoText(read.Error));
    }
    return read.Count;
}

int64_t TFileStreamBytes::Size() {
    struct stat info {};
    if (::fstat(FFd, &info) != 0) {
        throw EByteSourceError("Unable to read from file " + FFileName + ": " + ErrnoText(errno));
    }
    // The size comes from fstat on every call, so a file that is still growing reports its current
    // length.
    return info.st_size;
}

}  // namespace velmora
