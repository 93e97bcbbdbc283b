#include "statistics/header_list_feeder.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>

#include "analysis/header_kinds.h"
#include "analysis/line21_caption.h"
#include "analysis/records.h"
#include "statistics/stream_window.h"

namespace velmora {

namespace {

enum class EEntry { Other, Sequence, SequenceExtension, Gop, Picture, PictureExtension, SequenceEnd };

// Foreign start codes share some kinds with the record tags but are listed without record bytes.
EEntry Classify(const THeaderRecord& Entry) {
    switch (Entry.Kind) {
        case kind::SequenceHeader:
            return EEntry::Sequence;
        case kind::SequenceEnd:
            return EEntry::SequenceEnd;
        case kind::GopHeader:
            return EEntry::Gop;
        case kind::SequenceExtension:
            return Entry.Data.empty() ? EEntry::Other : EEntry::SequenceExtension;
        case kind::PictureHeader:
            return Entry.Data.empty() ? EEntry::Other : EEntry::Picture;
        case kind::PictureCodingExtension:
            return Entry.Data.empty() ? EEntry::Other : EEntry::PictureExtension;
        default:
            return EEntry::Other;
    }
}

// Kinds an entry with a position in the file may have; tells most entries apart without their record.
bool MayHavePosition(int32_t Kind) {
    return Kind == kind::SequenceHeader || Kind == kind::SequenceEnd || Kind == kind::GopHeader ||
           Kind == kind::PictureHeader;
}

// One field of an entry's record, read in place: copying whole records for a few fields would cost as
// much as the rest of the walk. Bytes the entry does not hold read as 0, as THeaderRecord::As has it.
template <class T>
T FieldAt(const THeaderRecord& Entry, size_t Offset) {
    T value{};
    if (Entry.Data.size() >= Offset + sizeof value) {
        std::memcpy(&value, Entry.Data.data() + Offset, sizeof value);
    }
    return value;
}

int32_t CodingTypeOf(const THeaderRecord& Picture) {
    return FieldAt<int32_t>(Picture, offsetof(TPictureHeaderRecord, picture_coding_type));
}

int64_t RecordedPositionOf(const THeaderRecord& Picture) {
    return FieldAt<int64_t>(Picture, offsetof(TPictureHeaderRecord, file_position));
}

// The start code value of an entry that has a position in the file; -1 for the others.
int32_t StartCodeOf(EEntry Entry) {
    switch (Entry) {
        case EEntry::Sequence:
            return kind::SequenceHeader;
        case EEntry::SequenceEnd:
            return kind::SequenceEnd;
        case EEntry::Gop:
            return kind::GopHeader;
        case EEntry::Picture:
            return kind::PictureStart;
        default:
            return -1;
    }
}

// The codes that have entries in every list mode; the others (extensions, user data, slices, foreign
// data) are passed over when matching start codes with entries.
bool IsListedCode(uint8_t Value) {
    return Value == kind::PictureStart || Value == kind::SequenceHeader || Value == kind::SequenceEnd ||
           Value == kind::GopHeader;
}

bool IsListedCodeOrUserData(uint8_t Value) {
    return IsListedCode(Value) || Value == kind::UserData;
}

// The analyser gives pictures of these types the last sequence header's position instead of their own.
bool PointsAtSequence(int32_t CodingType) {
    return CodingType == 0 || CodingType == 1;
}

// Width bits at bit Offset of Bytes, most significant first; bits past the end read as 0, as the
// scan reads them.
uint32_t BitsAt(std::span<const uint8_t> Bytes, int32_t Offset, int32_t Width) {
    uint32_t value = 0;
    for (int32_t bit = Offset; bit < Offset + Width; ++bit) {
        const size_t byte = static_cast<size_t>(bit / 8);
        const uint32_t b = byte < Bytes.size() ? (Bytes[byte] >> (7 - bit % 8)) & 1u : 0u;
        value = (value << 1) | b;
    }
    return value;
}

class TListFeeder {
  public:
    TListFeeder(const THeaderList& Headers, std::span<const TDataBlock> ForeignBlocks,
                const std::string& FileName, IPictureObserver& Observer)
        : FHeaders(Headers), FForeign(ForeignBlocks), FWindow(FileName), FObserver(Observer) {}

    TFeedOutcome Run();

  private:
    // The known position in the entries from From up to the next picture entry (To): that picture's own
    // when it is a P or B picture, else, through an I picture, the last sequence header before it.
    struct TRun {
        int64_t From = -1;
        int64_t To = -1;  // the next picture entry at or after From, or the list's size
        int64_t Anchor = -1;
        int64_t AnchorPosition = 0;
    };

    // The position of a positioned entry's prefix, found once, in list order; positions only grow.
    // Positions are found or kNowhere: an optional here costs a store-forwarding stall per picture.
    static constexpr int64_t kNowhere = -1;
    int64_t PositionOf(int64_t Index, const THeaderRecord& Entry);
    // From the record, else going back from the known position after it in its run, else going on
    // from the last entry found.
    int64_t Resolve(int64_t Index, const THeaderRecord& Entry);
    const TRun& RunAt(int64_t Index);
    int64_t Backward(int64_t Index, int64_t Anchor, int64_t AnchorPosition);
    int64_t Forward(int64_t Index);
    // Where the stretch of the picture entry at Index ends: the next positioned entry (its index and
    // position), or the end of the list and of the file; Index kNowhere when it cannot be found.
    struct TEnd {
        int64_t Index;
        int64_t Position;
    };
    TEnd PictureEnd(int64_t Index);
    bool EmitSequence(int64_t Index, int64_t Position);
    void EmitGop(int64_t Index, int64_t Position);
    void EmitPicture(int64_t Index, const THeaderRecord& Entry, int64_t Position);
    void FlushForeign(int64_t Before);

    const THeaderList& FHeaders;
    std::span<const TDataBlock> FForeign;
    size_t FNextForeign = 0;
    TStreamWindow FWindow;
    IPictureObserver& FObserver;

    int64_t FLastPosition = -1;  // the last position handed out; positions only grow
    int64_t FCursor = 0;         // where a forward search for the next entry starts
    int64_t FAheadIndex = -1;    // an entry resolved ahead for a picture's end
    int64_t FAheadPosition = 0;
    THeaderRecord FAheadEntry;
    TRun FRun;
    int64_t FFailedEntry = -1;
};

TFeedOutcome TListFeeder::Run() {
    if (!FWindow.IsOpen()) {
        return {false, "the stream file could not be opened"};
    }
    const int64_t count = FHeaders.size();
    for (int64_t i = 0; i < count && FFailedEntry < 0; ++i) {
        if (!MayHavePosition(FHeaders.Kind(i))) {
            continue;  // extensions go with their header; the other entries carry nothing counted
        }
        const THeaderRecord entry = i == FAheadIndex ? FAheadEntry : FHeaders[i];
        const EEntry kind = Classify(entry);
        if (StartCodeOf(kind) < 0) {
            continue;  // a foreign start code listed under a record's kind
        }
        const int64_t position = PositionOf(i, entry);
        if (position == kNowhere) {
            FFailedEntry = i;
            break;
        }
        FlushForeign(position);
        switch (kind) {
            case EEntry::Sequence:
                if (!EmitSequence(i, position)) {
                    FFailedEntry = i;
                }
                break;
            case EEntry::Gop:
                EmitGop(i, position);
                break;
            case EEntry::Picture: {
                EmitPicture(i, entry, position);
                const TEnd end = PictureEnd(i);
                if (end.Index == kNowhere) {
                    FFailedEntry = i;
                    break;
                }
                FlushForeign(end.Position);
                FObserver.OnPictureEnd(end.Position);
                i = end.Index - 1;  // the entries before the next positioned one carry nothing more
                break;
            }
            default:
                FObserver.OnSequenceEnd(position);
                break;
        }
    }
    if (FFailedEntry >= 0) {
        return {false, "the stream file does not hold the headers its analysis lists (entry " +
                           std::to_string(FFailedEntry + 1) + ")"};
    }
    FlushForeign(std::numeric_limits<int64_t>::max());
    FObserver.OnEndOfFile(FWindow.FileSize());
    return {};
}

int64_t TListFeeder::PositionOf(int64_t Index, const THeaderRecord& Entry) {
    if (Index == FAheadIndex) {
        return FAheadPosition;
    }
    const int64_t position = Resolve(Index, Entry);
    if (position <= FLastPosition) {
        return kNowhere;  // not found, or not after the entry before it
    }
    FLastPosition = position;
    FCursor = position + 4;
    return position;
}

int64_t TListFeeder::Resolve(int64_t Index, const THeaderRecord& Entry) {
    if (Classify(Entry) == EEntry::Picture && !PointsAtSequence(CodingTypeOf(Entry))) {
        return RecordedPositionOf(Entry);
    }
    const TRun& run = RunAt(Index);
    if (run.Anchor == Index) {
        return run.AnchorPosition;
    }
    if (run.Anchor > Index) {
        return Backward(Index, run.Anchor, run.AnchorPosition);
    }
    return Forward(Index);
}

const TListFeeder::TRun& TListFeeder::RunAt(int64_t Index) {
    if (Index >= FRun.From && Index <= FRun.To) {
        return FRun;
    }
    FRun = TRun{Index, FHeaders.size(), -1, 0};
    int64_t lastSequence = -1;
    for (int64_t j = Index; j < FHeaders.size(); ++j) {
        const THeaderRecord entry = FHeaders[j];
        const EEntry kind = Classify(entry);
        if (kind == EEntry::Sequence) {
            lastSequence = j;
        } else if (kind == EEntry::Picture) {
            FRun.To = j;
            if (!PointsAtSequence(CodingTypeOf(entry))) {
                FRun.Anchor = j;
                FRun.AnchorPosition = RecordedPositionOf(entry);
            } else if (lastSequence >= 0) {
                // The last sequence header before an I picture is where the picture record points.
                FRun.Anchor = lastSequence;
                FRun.AnchorPosition = RecordedPositionOf(entry);
            }
            break;
        }
    }
    return FRun;
}

int64_t TListFeeder::Backward(int64_t Index, int64_t Anchor, int64_t AnchorPosition) {
    // Only headers stand between the entry and the anchor: their start codes are matched one by one
    // going back, which reads a few hundred bytes.
    int64_t before = AnchorPosition;
    for (int64_t j = Anchor - 1; j >= Index; --j) {
        const int32_t expected = StartCodeOf(Classify(FHeaders[j]));
        if (expected < 0) {
            continue;
        }
        std::optional<TStartCodeAt> code;
        do {
            code = FWindow.PreviousStartCode(before);
            if (!code) {
                return kNowhere;
            }
            before = code->Position;
        } while (!IsListedCode(code->Value));
        if (code->Value != expected) {
            return kNowhere;
        }
    }
    return before;
}

int64_t TListFeeder::Forward(int64_t Index) {
    const std::optional<TStartCodeAt> code = FWindow.NextStartCode(FCursor, IsListedCode);
    if (!code || code->Value != StartCodeOf(Classify(FHeaders[Index]))) {
        return kNowhere;
    }
    return code->Position;
}

TListFeeder::TEnd TListFeeder::PictureEnd(int64_t Index) {
    for (int64_t j = Index + 1; j < FHeaders.size(); ++j) {
        if (!MayHavePosition(FHeaders.Kind(j))) {
            continue;
        }
        const THeaderRecord entry = FHeaders[j];
        if (StartCodeOf(Classify(entry)) >= 0) {
            const int64_t position = PositionOf(j, entry);
            if (position == kNowhere) {
                return TEnd{kNowhere, 0};
            }
            FAheadIndex = j;
            FAheadPosition = position;
            FAheadEntry = entry;
            return TEnd{j, position};
        }
    }
    return TEnd{FHeaders.size(), FWindow.FileSize()};
}

bool TListFeeder::EmitSequence(int64_t Index, int64_t Position) {
    // A loaded cache repeats the first sequence header's values: these are read from the file.
    const std::span<const uint8_t> header = FWindow.Bytes(Position + 4, 8);
    TSequenceHeaderEvent event;
    event.Position = Position;
    event.FrameRateCode = BitsAt(header, 28, 4);
    event.BitRateValue = BitsAt(header, 32, 18);
    event.VbvBufferSizeValue = BitsAt(header, 51, 10);
    FObserver.OnSequenceHeader(event);
    if (Index + 1 >= FHeaders.size() || Classify(FHeaders[Index + 1]) != EEntry::SequenceExtension) {
        return true;
    }
    const std::optional<TStartCodeAt> code = FWindow.NextStartCode(Position + 4);
    if (!code || code->Value != kind::ExtensionStart) {
        return false;
    }
    const std::span<const uint8_t> extension = FWindow.Bytes(code->Position + 4, 6);
    TSequenceExtensionEvent next;
    next.BitRateExtension = BitsAt(extension, 19, 12);
    next.VbvBufferSizeExtension = BitsAt(extension, 32, 8);
    next.FrameRateExtensionN = BitsAt(extension, 41, 2);
    next.FrameRateExtensionD = BitsAt(extension, 43, 5);
    FObserver.OnSequenceExtension(next);
    return true;
}

void TListFeeder::EmitGop(int64_t Index, int64_t Position) {
    const TGopHeaderRecord gop = FHeaders[Index].As<TGopHeaderRecord>();
    TGopHeaderEvent event;
    event.Position = Position;
    event.Hours = gop.time_code_hours;
    event.Minutes = gop.time_code_minutes;
    event.Seconds = gop.time_code_seconds;
    event.Pictures = gop.time_code_pictures;
    event.DropFrame = gop.drop_frame_flag == 1;
    event.ClosedGop = gop.closed_gop == 1;
    event.BrokenLink = gop.broken_link == 1;
    FObserver.OnGopHeader(event);
    // The list keeps no user data: the first block after the GOP header is read for line-21 data, as
    // the scan decides it.
    const std::optional<TStartCodeAt> code = FWindow.NextStartCode(Position + 4, IsListedCodeOrUserData);
    if (code && code->Value == kind::UserData) {
        const std::span<const uint8_t> bytes = FWindow.Bytes(code->Position + 4, 12);
        int32_t count = 0;
        while (count < 10 && static_cast<size_t>(count) < bytes.size() &&
               !(static_cast<size_t>(count) + 2 < bytes.size() && bytes[count] == 0 &&
                 bytes[count + 1] == 0 && bytes[count + 2] == 1)) {
            ++count;
        }
        if (CarriesLine21Data(bytes.data(), count)) {
            FlushForeign(code->Position);
            FObserver.OnCaptionData(code->Position);
        }
    }
}

void TListFeeder::EmitPicture(int64_t Index, const THeaderRecord& Entry, int64_t Position) {
    TPictureEvent event;
    event.Position = Position;
    event.TemporalReference = FieldAt<int32_t>(Entry, offsetof(TPictureHeaderRecord, temporal_reference));
    event.CodingType = CodingTypeOf(Entry);
    if (Index + 1 < FHeaders.size()) {
        const THeaderRecord coding = FHeaders[Index + 1];
        if (Classify(coding) == EEntry::PictureExtension) {
            using TCoding = TPictureCodingExtensionRecord;
            event.CodingExtension = true;
            event.PictureStructure = FieldAt<int32_t>(coding, offsetof(TCoding, picture_structure));
            event.TopFieldFirst = FieldAt<int32_t>(coding, offsetof(TCoding, top_field_first)) == 1;
            event.RepeatFirstField = FieldAt<int32_t>(coding, offsetof(TCoding, repeat_first_field)) == 1;
            event.ProgressiveFrame = FieldAt<int32_t>(coding, offsetof(TCoding, progressive_frame)) == 1;
        }
    }
    FObserver.OnPicture(event);
}

void TListFeeder::FlushForeign(int64_t Before) {
    while (FNextForeign < FForeign.size() && FForeign[FNextForeign].Position < Before) {
        FObserver.OnForeignBlock(FForeign[FNextForeign]);
        ++FNextForeign;
    }
}

}  // namespace

TFeedOutcome FeedHeaderList(const THeaderList& Headers, std::span<const TDataBlock> ForeignBlocks,
                            const std::string& FileName, IPictureObserver& Observer) {
    return TListFeeder(Headers, ForeignBlocks, FileName, Observer).Run();
}

}  // namespace velmora
