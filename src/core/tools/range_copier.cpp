/*
 * Copies byte ranges of one regular source file into descriptors the caller has already opened.
 * The constructor opens and stats the source once, recording its size, device, inode and whether
 * its block count hints at holes. Copy checks the range and, for a sparse source, walks it with
 * SEEK_DATA and SEEK_HOLE, passing each data extent to CopyData. CopyData uses copy_file_range in
 * chunks; when the kernel cannot copy this pair, it switches FMethod to Buffered for every later
 * call and finishes through CopyBuffered. Both helpers report failure as text, which Copy wraps in
 * a TToolStatus.
 */
#include "tools/range_copier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "io/system_error.h"

namespace velmora {

namespace {

// 4 MiB, allocated on the first buffered copy and kept for later ones.
constexpr size_t kBufferSize = 4 << 20;
// copy_file_range moves at most about 2 GiB per call.
constexpr int64_t kKernelChunk = int64_t{1} << 30;

// These errors mean copy_file_range cannot serve these two files, for example across filesystems
// or where it is not implemented, so the copy goes on through the buffer instead of failing.
bool KernelCannotCopy(int Error) {
    return Error == EXDEV || Error == ENOSYS || Error == EOPNOTSUPP || Error == EINVAL || Error == ETXTBSY;
}

}  // namespace

TRangeCopier::TRangeCopier(const std::string& Source, TCopyMethod Method) : FSource(Source), FMethod(Method) {
    FFile = TFileHandle(::open(Source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // Short-circuiting skips fstat when open failed, so errno still describes the failing call.
    if (!FFile.IsOpen() || ::fstat(FFile.Fd(), &st) != 0) {
        FStatus = TToolStatus::Failure("can not read " + Source + ": " + ErrnoText(errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        FStatus = TToolStatus::Failure("can not read " + Source + ": not a regular file");
        return;
    }
    // The size is taken once; if the file shrinks later, reads come up short and report
    // SourceEnded.
    FSize = st.st_size;
    FDevice = st.st_dev;
    FInode = st.st_ino;
    // Fewer blocks than bytes means the file may have holes worth skipping.
    FSparse = int64_t{st.st_blocks} * 512 < FSize;
    FStatus = TToolStatus::Success();
}

TToolStatus TRangeCopier::RequireSize(int64_t AnalysedSize) const {
    // A copier that failed to open returns its own failure; an equal or longer source passes.
    if (!FStatus || FSize >= AnalysedSize) {
        return FStatus;
    }
    return TToolStatus::Failure(FSource + " is shorter than when it was analysed (" + std::to_string(FSize) +
                                " of " + std::to_string(AnalysedSize) + " bytes)");
}

TToolStatus TRangeCopier::Copy(int64_t SrcOffset, int64_t Count, int Dst, int64_t DstOffset,
                               const std::string& DstName) {
    if (!FStatus) {
        return FStatus;
    }
    // Comparing Count with FSize - SrcOffset avoids overflowing the sum: with FSize 100, SrcOffset
    // 90 and Count 20, 20 > 10 fails.
    if (SrcOffset < 0 || Count < 0 || SrcOffset > FSize || Count > FSize - SrcOffset) {
        return TToolStatus::Failure("bytes " + std::to_string(SrcOffset) + " to " +
                                    std::to_string(SrcOffset + Count) + " lie outside " + FSource + " (" +
                                    std::to_string(FSize) + " bytes)");
    }
    // done counts range bytes already handled, copied or skipped as hole; copiedEnd is the end of
    // the last copied extent and shows whether the range ends in a hole.
    int64_t done = 0;
    int64_t copiedEnd = SrcOffset;
    while (done < Count) {
        // The default means no data remains before the range end, so this pass ends the loop.
        int64_t dataStart = SrcOffset + Count;
        int64_t dataEnd = dataStart;
        if (FSparse) {
            const off_t data = ::lseek(FFile.Fd(), SrcOffset + done, SEEK_DATA);
            // ENXIO means only hole lies from here to the end of the file, so dataStart stays at
            // the range end.
            if (data < 0 && errno != ENXIO) {
                // No hole information: copy the rest as data.
                dataStart = SrcOffset + done;
            } else if (data >= 0 && data < SrcOffset + Count) {
                dataStart = data;
                const off_t hole = ::lseek(FFile.Fd(), data, SEEK_HOLE);
                // Example: range [0,100), data at 10 and a hole at 40 copies bytes 10..40 to
                // DstOffset + 10 and sets done to 40; the next pass looks for data from 40.
                dataEnd = hole >= 0 ? std::min<int64_t>(hole, SrcOffset + Count) : SrcOffset + Count;
            }
        } else {
            dataStart = SrcOffset + done;
            dataEnd = SrcOffset + Count;
        }
        if (dataStart < dataEnd) {
            const std::string error =
                CopyData(dataStart, dataEnd - dataStart, Dst, DstOffset + (dataStart - SrcOffset), DstName);
            if (!error.empty()) {
                return TToolStatus::Failure(error);
            }
            copiedEnd = dataEnd;
        }
        // When no data was found, dataEnd is the range end, so done reaches Count.
        done = dataEnd - SrcOffset;
    }
    // The last extent reached the range end, so the target already has its full length.
    if (copiedEnd == SrcOffset + Count) {
        return TToolStatus::Success();
    }
    // A hole at the end of the range: give the target its full length.
    struct stat st {};
    if (::fstat(Dst, &st) != 0) {
        return TToolStatus::Failure("can not write " + DstName + ": " + ErrnoText(errno));
    }
    // Only extends the target; one already long enough is left alone.
    if (st.st_size < DstOffset + Count && ::ftruncate(Dst, DstOffset + Count) != 0) {
        return TToolStatus::Failure("can not write " + DstName + ": " + ErrnoText(errno));
    }
    return TToolStatus::Success();
}

std::string TRangeCopier::SourceEnded(int64_t At) const {
    return FSource + " ended before byte " + std::to_string(At) + " (was it changed since it was analysed?)";
}

std::string TRangeCopier::CopyData(int64_t Src, int64_t Count, int Dst, int64_t DstOffset,
                                   const std::string& DstName) {
    if (FMethod == TCopyMethod::Buffered) {
        return CopyBuffered(Src, Count, Dst, DstOffset, DstName);
    }
    // copy_file_range advances in and out itself, so a successful call needs no bookkeeping here.
    loff_t in = Src;
    loff_t out = DstOffset;
    const int64_t end = Src + Count;
    while (in < end) {
        const ssize_t n = ::copy_file_range(FFile.Fd(), &in, Dst, &out,
                                            static_cast<size_t>(std::min(end - in, kKernelChunk)), 0);
        if (n > 0) {
            continue;
        }
        // A zero return means the source ended before end.
        if (n == 0) {
            return SourceEnded(end);
        }
        if (errno == EINTR) {
            continue;
        }
        // in and out hold where the kernel stopped, so the buffered copy resumes there.
        if (KernelCannotCopy(errno)) {
            FMethod = TCopyMethod::Buffered;
            return CopyBuffered(in, end - in, Dst, out, DstName);
        }
        // The kernel does not say which side failed; a full disk or a size limit is by far the likeliest.
        return "can not write " + DstName + ": " + ErrnoText(errno);
    }
    return {};
}

std::string TRangeCopier::CopyBuffered(int64_t Src, int64_t Count, int Dst, int64_t DstOffset,
                                       const std::string& DstName) {
    if (!FBuffer) {
        FBuffer = std::make_unique<uint8_t[]>(kBufferSize);
    }
    while (Count > 0) {
        // At most one buffer per read; a short read simply takes another turn.
        const TTransfer read = FFile.ReadAt(FBuffer.get(), std::min<int64_t>(Count, kBufferSize), Src);
        if (read.Error != 0) {
            return "can not read " + FSource + ": " + ErrnoText(read.Error);
        }
        const int64_t got = read.Count;
        // Zero bytes with no error means the source ended early.
        if (got == 0) {
            return SourceEnded(Src + Count);
        }
        if (const int error = WriteAllAt(Dst, FBuffer.get(), got, DstOffset); error != 0) {
            return "can not write " + DstName + ": " + ErrnoText(error);
        }
        Src += got;
        DstOffset += got;
        Count -= got;
    }
    return {};
}

}  // namespace velmora
