/*
 * Finds the bytes a decoder needs for each picture of a decode plan. FindFrameUnits scans start
 * codes from the plan's ScanFrom through TUnitWalker, which groups them into byte ranges per
 * picture. The walker skips the plan's leading pictures, checks each planned picture header
 * against the analysed values, and stops once the last planned picture closes. Fed pictures are
 * then merged into frame units by frame entry, and the first unit is prefixed with its sequence
 * header. ReadFrameUnit joins a unit's ranges into one buffer, and any mismatch with the analysis
 * throws EPreviewError.
 */
#include "preview/picture_units.h"

#include <string>
#include <utility>

#include "preview/preview_error.h"
#include "preview/start_code_reader.h"

namespace velmora {
namespace {

// Far above the largest picture a conforming stream can hold; a larger one is damage.
constexpr int64_t kMaxFrameBytes = int64_t{64} << 20;

// Start code values the walker reacts to; slice codes run from 01 to kLastSliceStart.
constexpr uint8_t kPictureStart = 0x00;
constexpr uint8_t kLastSliceStart = 0xAF;
constexpr uint8_t kUserDataStart = 0xB2;
constexpr uint8_t kSequenceHeaderStart = 0xB3;
constexpr uint8_t kExtensionStart = 0xB5;
constexpr uint8_t kGopStart = 0xB8;

using TRanges = std::vector<std::pair<int64_t, int64_t>>;

// These codes extend the unit they appear in. For example, a slice 01 or an extension B5 after a
// picture header belongs to that picture.
bool Continues(uint8_t Code) {
    return (Code >= 0x01 && Code <= kLastSliceStart) || Code == kExtensionStart || Code == kUserDataStart;
}

std::string At(int64_t Position) {
    return "at position " + std::to_string(Position);
}

// Collects the byte ranges of each picture while start codes pass by.
class TUnitWalker {
  public:
    TUnitWalker(IElementaryStreamReader& Stream, const TDecodePlan& Plan) : FStream(Stream), FPlan(Plan) {
        // One range list per planned picture, filled in plan order.
        FRanges.resize(Plan.Pictures.size());
    }

    // Takes the next start code; true once the last planned picture is complete.
    bool Take(const TStartCode& Code) {
        if (Continues(Code.Value)) {
            // Inside a header or a picture, a continuing code reopens collection after foreign
            // data. In Idle, for example slices of a picture that began before ScanFrom, it is
            // skipped.
            if (FMode != TMode::Idle && FOpen < 0) {
                FOpen = Code.Position;  // back from foreign data
            }
            return false;
        }
        // A sequence or GOP header ends any picture in progress and opens a header run. Its range
        // stays open into the following picture, so header and picture bytes form one range.
        if (Code.Value == kSequenceHeaderStart || Code.Value == kGopStart) {
            if (FMode == TMode::Picture && FinishPicture(Code.Position)) {
                return true;
            }
            if (FMode != TMode::Header) {
                FPending.clear();
                FMode = TMode::Header;
            }
            if (FOpen < 0) {
                FOpen = Code.Position;
            }
            return false;
        }
        if (Code.Value == kPictureStart) {
            // When the picture just ended was the last planned one, the walk stops before this new
            // picture is touched.
            if (FMode == TMode::Picture && FinishPicture(Code.Position)) {
                return true;
            }
            StartPicture(Code.Position);
            return false;
        }
        // Foreign data, a sequence end or a reserved code: its bytes are left out.
        Close(Code.Position);
        // By this point the range has already been closed at this code's position. A sequence end
        // inside a picture also completes that picture.
        if (FMode == TMode::Picture && Code.Value == 0xB7) {
            return FinishPicture(Code.Position);
        }
        return false;
    }

    // The stream ended at End.
    void Finish(int64_t End) {
        // A picture still open at the stream's end is closed there. Every planned picture must
        // then have been collected, otherwise the stream is shorter than it was when analysed.
        if (FMode == TMode::Picture && !FinishPicture(End)) {
            throw EPreviewError("The stream ends before the picture: it changed since it was analysed.");
        }
        if (FMode != TMode::Picture && FNext < static_cast<int64_t>(FRanges.size())) {
            throw EPreviewError("The stream ends before the picture: it changed since it was analysed.");
        }
    }

    const std::vector<TRanges>& Ranges() const { return FRanges; }

  private:
    enum class TMode { Idle, Header, Picture };

    // Moves the open range [FOpen, Position) into the current picture's list. Inside foreign data
    // it does nothing.
    void Close(int64_t Position) {
        if (FOpen >= 0) {
            FCurrent.emplace_back(FOpen, Position);
            FOpen = -1;
        }
    }

    void StartPicture(int64_t Position) {
        // A picture that follows a header run keeps the run's still-open range, so its first range
        // starts at the header.
        FCurrent = FMode == TMode::Header ? std::move(FPending) : TRanges{};
        FPending.clear();
        if (FOpen < 0) {
            FOpen = Position;
        }
        FMode = TMode::Picture;
        // The first PicturesToSkip pictures are walked but not kept, and only kept pictures are
        // checked against the plan.
        if (FSkipped < FPlan.PicturesToSkip) {
            ++FSkipped;
            FCounting = false;
            return;
        }
        FCounting = true;
        Check(Position, FPlan.Pictures[static_cast<size_t>(FNext)]);
    }

    // Ends the current picture at Position; true when it was the last one planned.
    bool FinishPicture(int64_t Position) {
        Close(Position);
        FMode = TMode::Idle;
        // Skipped pictures are dropped here. For a kept picture, ranges [100,300) and [400,450)
        // add up to 250 bytes against the cap.
        if (!FCounting) {
            FCurrent.clear();
            return false;
        }
        int64_t bytes = 0;
        for (const auto& [from, to] : FCurrent) {
            bytes += to - from;
        }
        if (bytes > kMaxFrameBytes) {
            throw EPreviewError("The picture " + At(FCurrent.front().first) + " is larger than " +
                                std::to_string(kMaxFrameBytes >> 20) + " MiB: the stream is damaged.");
        }
        FRanges[static_cast<size_t>(FNext)] = std::move(FCurrent);
        FCurrent.clear();
        // True once FNext reaches the number of planned pictures.
        return ++FNext == static_cast<int64_t>(FRanges.size());
    }

    // The picture header's temporal reference and coding type must be the analysed ones.
    void Check(int64_t Position, const TPlannedPicture& Expected) {
        uint8_t header[2] = {0, 0};
        // Reads the two bytes after the four-byte start code. The temporal reference is header[0]
        // plus the top two bits of header[1], and the coding type is the next three bits: bytes 01
        // 48 give reference 5 and type 1. A short read also throws.
        if (FStream.Read(Position + 4, header) != 2 ||
            ((header[0] << 2) | (header[1] >> 6)) != Expected.TemporalReference ||
            ((header[1] >> 3) & 7) != Expected.CodingType) {
            throw EPreviewError("The picture header " + At(Position) +
                                " is not the analysed one: the stream changed since it was analysed.");
        }
    }

    IElementaryStreamReader& FStream;
    const TDecodePlan& FPlan;
    std::vector<TRanges> FRanges;
    TRanges FPending;  // header bytes waiting for their picture
    TRanges FCurrent;
    TMode FMode = TMode::Idle;
    int64_t FOpen = -1;  // start of the range being collected, -1 in foreign data
    // Pictures walked without being kept, up to PicturesToSkip.
    int64_t FSkipped = 0;
    // Index of the next planned picture to fill.
    int64_t FNext = 0;
    // Whether the current picture is kept.
    bool FCounting = false;
};

// The sequence header at Position with its extensions and user data.
TRanges SequenceHeaderRanges(IElementaryStreamReader& Stream, int64_t Position) {
    TStartCodeReader reader(Stream, Position);
    std::optional<TStartCode> code = reader.Next();
    // The code at Position must be a sequence header. Its directly following extensions and user
    // data join its range, which ends at the next other code or at the stream end.
    if (!code || code->Position != Position || code->Value != kSequenceHeaderStart) {
        throw EPreviewError("No sequence header " + At(Position) +
                            ": the stream changed since it was analysed.");
    }
    while ((code = reader.Next()) && (code->Value == kExtensionStart || code->Value == kUserDataStart)) {
    }
    return {{Position, code ? code->Position : reader.End()}};
}

}  // namespace

std::vector<TFrameUnit> FindFrameUnits(IElementaryStreamReader& Stream, const TDecodePlan& Plan) {
    TUnitWalker walker(Stream, Plan);
    TStartCodeReader reader(Stream, Plan.ScanFrom);
    bool complete = false;
    // The loop stops as soon as the last planned picture is complete, so the scan reads no further
    // than needed.
    while (!complete) {
        const std::optional<TStartCode> code = reader.Next();
        if (!code) {
            walker.Finish(reader.End());
            break;
        }
        complete = walker.Take(*code);
    }

    std::vector<TFrameUnit> units;
    for (size_t i = 0; i < Plan.Pictures.size(); ++i) {
        const TPlannedPicture& picture = Plan.Pictures[i];
        if (!picture.Feed) {
            continue;
        }
        const TRanges& ranges = walker.Ranges()[i];
        // Consecutive planned pictures with the same frame entry, such as the two fields of one
        // frame, join one unit. The unit's Position is where the first picture's bytes begin.
        if (units.empty() || units.back().FrameEntry != picture.FrameEntry) {
            units.push_back(TFrameUnit{picture.FrameEntry, ranges.front().first, {}});
            // Only the first unit gets the sequence header, placed ahead of its picture bytes.
            if (units.size() == 1 && Plan.SequenceHeaderPosition >= 0) {
                units.back().Ranges = SequenceHeaderRanges(Stream, Plan.SequenceHeaderPosition);
            }
        }
        units.back().Ranges.insert(units.back().Ranges.end(), ranges.begin(), ranges.end());
    }
    return units;
}

// Appends each range to one buffer in order. A short read of any range throws, naming that range's
// start.
std::vector<uint8_t> ReadFrameUnit(IElementaryStreamReader& Stream, const TFrameUnit& Unit) {
    std::vector<uint8_t> bytes;
    for (const auto& [from, to] : Unit.Ranges) {
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(to - from));
        if (Stream.Read(from, std::span<uint8_t>(bytes.data() + at, bytes.size() - at)) !=
            static_cast<size_t>(to - from)) {
            throw EPreviewError("The stream ends " + At(from) + ": it changed since it was analysed.");
        }
    }
    return bytes;
}

}  // namespace velmora
