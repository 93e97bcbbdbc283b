/*
 * Copies byte ranges of a source file into a target. WriteRanges lays the ranges end to end in a
 * new output file that is committed only after every range is copied, and CopyData is its
 * one-range case. AppendData adds one range at the end of an existing or new file and rolls the
 * file back on failure. Both refuse a target that is the source.
 */
#include "tools/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/file_handle.h"
#include "io/file_lock.h"
#include "io/output_file.h"
#include "io/system_error.h"

namespace velmora {

namespace {

TToolStatus CheckTarget(const std::string& Src, const std::string& Dst) {
    if (SameFile(Src, Dst)) {
        return TToolStatus::Failure("the target " + Dst + " is the source file itself");
    }
    return TToolStatus::Success();
}

// Start 100 with Count -30 fails with "ends at byte 70, before its start at byte 100". A Count of
// 0 passes.
TToolStatus CheckCount(int64_t Start, int64_t Count) {
    if (Count < 0) {
        return TToolStatus::Failure("the range ends at byte " + std::to_string(Start + Count) +
                                    ", before its start at byte " + std::to_string(Start));
    }
    return TToolStatus::Success();
}

}  // namespace

TToolStatus WriteRanges(TRangeCopier& Source, const std::string& Dst, std::span<const TByteRange> Ranges,
                        TLinks Links) {
    // A copier that could not open its source reports that status before the target is inspected.
    if (!Source.Status()) {
        return Source.Status();
    }
    const TTargetFile target = InspectTarget(Dst, Links);
    // The target is matched to the source by device and inode, and only when it already exists.
    if (target.Exists && Source.IsSource(target.Device, target.Inode)) {
        return TToolStatus::Failure("the target " + Dst + " is the source file itself");
    }
    // Every range is checked before the output is opened, so a bad range creates no file.
    for (const TByteRange& range : Ranges) {
        if (TToolStatus count = CheckCount(range.Start, range.Count); !count) {
            return count;
        }
    }
    TOutputFile out(target);
    if (!out.Ok()) {
        return TToolStatus::Failure(out.Error());
    }
    // written is the offset in the target. The ranges {0,10} and {50,5} land at target offsets 0
    // and 10.
    int64_t written = 0;
    for (const TByteRange& range : Ranges) {
        if (TToolStatus copied = Source.Copy(range.Start, range.Count, out.Fd(), written, Dst); !copied) {
            return copied;
        }
        written += range.Count;
    }
    // Any earlier return leaves Commit uncalled.
    return out.Commit() ? TToolStatus::Success() : TToolStatus::Failure(out.Error());
}

TToolStatus CopyData(const std::string& Src, const std::string& Dst, int64_t Start, int64_t Count) {
    TRangeCopier source(Src);
    const TByteRange range{Start, Count};
    return WriteRanges(source, Dst, std::span(&range, 1));
}

TToolStatus AppendData(const std::string& Src, const std::string& Dst, int64_t Start, int64_t Count) {
    // Both checks come before anything is opened, so a refusal leaves Dst as it was.
    if (TToolStatus count = CheckCount(Start, Count); !count) {
        return count;
    }
    if (TToolStatus target = CheckTarget(Src, Dst); !target) {
        return target;
    }
    TRangeCopier source(Src);
    if (!source.Status()) {
        return source.Status();
    }
    // copy_file_range refuses O_APPEND targets, so the copy writes at the explicit end offset.
    bool created = false;
    // Opening without O_CREAT first separates an existing file from one made here. The O_EXCL
    // retry fails if another process creates Dst in between, and that failure is reported below.
    TFileHandle dst(::open(Dst.c_str(), O_WRONLY | O_CLOEXEC));
    if (!dst.IsOpen() && errno == ENOENT) {
        dst = TFileHandle(::open(Dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        created = dst.IsOpen();
    }
    if (!dst.IsOpen()) {
        return TToolStatus::Failure("can not write " + Dst + ": " + ErrnoText(errno));
    }
    if (!TryLockExclusive(dst.Fd())) {
        return TToolStatus::Failure("can not write " + Dst +
                                    ": the file is locked by another program (is it being analysed?)");
    }
    struct stat st {};
    if (::fstat(dst.Fd(), &st) != 0) {
        return TToolStatus::Failure("can not write " + Dst + ": " + ErrnoText(errno));
    }
    // The range goes at the size seen by fstat, so a 1000-byte file receives it from offset 1000.
    TToolStatus copied = source.Copy(Start, Count, dst.Fd(), st.st_size, Dst);
    // A failing Close counts as a failed copy.
    if (copied && !dst.Close()) {
        copied = TToolStatus::Failure("can not write " + Dst + ": " + ErrnoText(errno));
    }
    if (!copied) {
        // Rollback: a file created here is removed, and an existing one is cut back to its old
        // size, by path when Close has already released the descriptor.
        if (created) {
            ::unlink(Dst.c_str());
        } else if (dst.IsOpen()) {
            (void)::ftruncate(dst.Fd(), st.st_size);
        } else {
            (void)::truncate(Dst.c_str(), st.st_size);
        }
    }
    return copied;
}

}  // namespace velmora
