/*
 * Writes a planned piece. Segments without bytes are copied from the source by TRangeCopier and
 * the others are written as they are, each at the running offset into an output file that is
 * committed only after every segment has succeeded.
 */
#include "tools/piece_writer.h"

#include "io/file_handle.h"
#include "io/system_error.h"

namespace velmora {

namespace {

TToolStatus WriteBytes(int Fd, const std::vector<uint8_t>& Bytes, int64_t Offset, const std::string& Name) {
    const int error = WriteAllAt(Fd, Bytes.data(), static_cast<int64_t>(Bytes.size()), Offset);
    return error == 0 ? TToolStatus::Success()
                      : TToolStatus::Failure("can not write " + Name + ": " + ErrnoText(error));
}

}  // namespace

int64_t PieceLength(std::span<const TPieceSegment> Segments) {
    int64_t length = 0;
    for (const TPieceSegment& segment : Segments) {
        length += segment.Length();
    }
    return length;
}

TToolStatus WritePiece(TRangeCopier& Source, const std::string& Dst, std::span<const TPieceSegment> Segments,
                       TLinks Links) {
    if (!Source.Status()) {
        return Source.Status();
    }
    const TTargetFile target = InspectTarget(Dst, Links);
    // A target that is the source file itself (same device and inode), even under another name, is
    // refused before it is opened.
    if (target.Exists && Source.IsSource(target.Device, target.Inode)) {
        return TToolStatus::Failure("the target " + Dst + " is the source file itself");
    }
    TOutputFile out(target);
    if (!out.Ok()) {
        return TToolStatus::Failure(out.Error());
    }
    int64_t written = 0;
    for (const TPieceSegment& segment : Segments) {
        const TToolStatus status = segment.Bytes.empty()
                                       ? Source.Copy(segment.Start, segment.Count, out.Fd(), written, Dst)
                                       : WriteBytes(out.Fd(), segment.Bytes, written, Dst);
        if (!status) {
            return status;
        }
        // written is the output offset of the next segment, so it must advance by each segment's
        // length even when the bytes came from the source.
        written += segment.Length();
    }
    return out.Commit() ? TToolStatus::Success() : TToolStatus::Failure(out.Error());
}

}  // namespace velmora
