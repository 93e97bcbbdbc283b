/*
 * Wraps one file handle as a byte stream that is either read directly or written, optionally
 * through a heap buffer of kWriteBufferSize bytes. Buffered writes collect in FBuffer and reach
 * the file through Flush, either when the next write would not fit or on Close; unbuffered writes
 * go straight to WriteToFile. Write failures are recorded in FFailed rather than raised, and Close
 * returns the inverse, while a failed open for reading throws. The destructor calls Close, so in
 * write mode pending bytes are flushed even when the caller never closes.
 */
#include "io/vob_file_stream.h"

#include <fcntl.h>

#include <cstring>
#include <utility>

namespace velmora {

namespace {

TFileHandle OpenFor(const std::string& FileName, int32_t Mode) {
    if (Mode & TVobFileStream::kModeWrite) {
        return TFileHandle(::open(FileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    }
    return TFileHandle(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
}

}  // namespace

TVobFileStream::TVobFileStream(const std::string& FileName, int32_t Mode, bool Buffered)
    : TVobFileStream(OpenFor(FileName, Mode), Mode, Buffered) {
    FFileName = FileName;
}

TVobFileStream::TVobFileStream(TFileHandle File, int32_t Mode, bool Buffered)
    : FFile(std::move(File)), FMode(Mode), FBuffered(Buffered) {
    if (FBuffered) {
        FBufferSize = kWriteBufferSize;
        FBuffer = std::make_unique_for_overwrite<uint8_t[]>(FBufferSize);
    }
    if (FMode & kModeWrite) {
        FFailed = !FFile.IsOpen();
    } else if (!FFile.IsOpen()) {
        throw EVOBException();
    }
}

TVobFileStream::~TVobFileStream() {
    Close();
}

void TVobFileStream::WriteToFile(const uint8_t* Data, int64_t Count) {
    if (!FFile.IsOpen() || FFile.WriteAll(Data, Count) != 0) {
        FFailed = true;
    }
}

void TVobFileStream::Flush() {
    if (FPosition > 0) {
        WriteToFile(FBuffer.get(), FPosition);
        // Reset even after a failed write, so those bytes are dropped rather than retried; only
        // FFailed keeps the failure.
        FPosition = 0;
    }
}

void TVobFileStream::Write(const void* Data, int32_t Count) {
    if (Count <= 0) {
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(Data);
    if (!FBuffered) {
        WriteToFile(bytes, Count);
        return;
    }
    // E.g. with FPosition 1048000 and Count 1000 only 576 bytes are free, so the pending bytes go
    // out first and the new ones start at offset 0.
    if (Count > FBufferSize - FPosition) {
        Flush();
    }
    if (Count > FBufferSize) {
        // Larger than the whole buffer: the pending bytes are already out, so order is kept.
        WriteToFile(bytes, Count);
        return;
    }
    std::memcpy(FBuffer.get() + FPosition, bytes, Count);
    FPosition += Count;
}

int32_t TVobFileStream::Read(void* Data, int32_t Count) {
    const int32_t done = FFile.IsOpen() ? static_cast<int32_t>(FFile.ReadNext(Data, Count).Count) : 0;
    if (done < Count) {
        FEndOfFile = true;
    }
    return done;
}

bool TVobFileStream::Close() {
    if (FMode & kModeWrite) {
        Flush();
    }
    if (!FFile.Close() && (FMode & kModeWrite)) {
        FFailed = true;
    }
    FBuffer.reset();
    FBufferSize = 0;
    return !FFailed;
}

}  // namespace velmora
