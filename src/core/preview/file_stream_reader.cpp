/*
 * Reads an elementary stream file at arbitrary offsets through one descriptor. Open and read
 * failures throw EPreviewError naming only the file, not its path.
 */
#include "preview/file_stream_reader.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "io/system_error.h"
#include "preview/preview_error.h"

namespace velmora {
namespace {

std::string ShortName(const std::string& FileName) {
    return std::filesystem::path(FileName).filename().string();
}

}  // namespace

TFileStreamReader::TFileStreamReader(const std::string& FileName) : FName(FileName) {
    // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    FFile = TFileHandle(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!FFile.IsOpen()) {
        throw EPreviewError("Can not open file " + ShortName(FileName) + ": " + ErrnoText(errno));
    }
}

// The returned count may fall short of the buffer at the end of the file. Only an error throws.
size_t TFileStreamReader::Read(int64_t Offset, std::span<uint8_t> Buffer) {
    const TTransfer read = FFile.ReadAt(Buffer.data(), static_cast<int64_t>(Buffer.size()), Offset);
    if (read.Error != 0) {
        throw EPreviewError("Can not read file " + ShortName(FName) + ": " + ErrnoText(read.Error));
    }
    return static_cast<size_t>(read.Count);
}

}  // namespace velmora
