#include "tools/playable_piece.h"

#include <algorithm>
#include <cstring>

#include "analysis/header_kinds.h"
#include "analysis/records.h"
#include "text/value_tables.h"
#include "tools/file_start_codes.h"
#include "tools/gop_time_code.h"
#include "tools/picture_entries.h"

namespace velmora {

namespace {

// The headers in front of a piece's first picture, and a sequence header with its extensions, are
// looked for within these many bytes.
constexpr int64_t kHeadLimit = int64_t{1} << 20;
// A sequence header whose extensions run past this many bytes is refused rather than cut off.
constexpr int64_t kSequenceRunLimit = int64_t{1} << 16;
constexpr uint8_t kSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};
// In the 32-bit word after a GOP start code, drop_frame, the time code and its marker bit fill
// bits 31 to 7, so closed_gop is bit 6 and broken_link is bit 5.
constexpr uint32_t kClosedGop = 0x40;
constexpr uint32_t kBrokenLink = 0x20;

bool IsPictureCode(uint8_t value) {
    return value == 0x00;
}

// What ends a picture's data: the next picture, sequence header, sequence end or GOP header.
bool EndsPicture(uint8_t value) {
    return value == 0x00 || value == 0xB3 || value == 0xB7 || value == 0xB8;
}

bool PointsAtSequence(const TPictureHeaderRecord& picture) {
    return picture.picture_coding_type == 0 || picture.picture_coding_type == 1;
}

bool EndsGop(int32_t kind) {
    return kind == kind::GopHeader || kind == kind::SequenceHeader || kind == kind::SequenceEnd;
}

// True when the picture entry at index codes a field (picture_structure 1 or 2) by its coding extension.
bool IsFieldPicture(const THeaderList& headers, int64_t index) {
    for (int64_t j = index + 1;
         j < headers.size() && !IsPictureEntry(headers[j]) && !EndsGop(headers.Kind(j)); ++j) {
        if (headers.Kind(j) == kind::PictureCodingExtension) {
            const int32_t structure = headers[j].As<TPictureCodingExtensionRecord>().picture_structure;
            return structure == 1 || structure == 2;
        }
    }
    return false;
}

int64_t LastSequenceEntry(const THeaderList& headers, int64_t index) {
    int64_t s = index - 1;
    while (s >= 0 && headers.Kind(s) != kind::SequenceHeader) {
        --s;
    }
    return s;
}

// Where the sequence header entry s begins in the file. Its I pictures hold that position; without
// one, the file is read from the nearest picture before it, whose position is known.
std::optional<int64_t> SequencePosition(int fd, const THeaderList& headers, int64_t s) {
    // Only the first such picture after s, before the next sequence header, is tried; if its bytes
    // are not a sequence start code, the search falls back to counting.
    for (int64_t j = s + 1; j < headers.size() && headers.Kind(j) != kind::SequenceHeader; ++j) {
        if (IsPictureEntry(headers[j])) {
            const TPictureHeaderRecord picture = headers[j].As<TPictureHeaderRecord>();
            // (The end marker of a GOP cut reads as such a picture, pointing at the file's end.)
            if (PointsAtSequence(picture)) {
                const std::vector<uint8_t> code = ReadBytes(fd, picture.file_position, 4);
                if (FindStartCode(code, 0, 0xB3) == 0) {
                    return int64_t{picture.file_position};
                }
                break;
            }
        }
    }
    int64_t from = 0;
    int64_t count = 0;
    // count includes s itself and each sequence header entry between it and that picture, so
    // NthStartCode counts sequence start codes from just past the 4 bytes at that picture's
    // position, or from byte 0 when no picture comes before.
    for (int64_t j = s; j >= 0; --j) {
        if (IsPictureEntry(headers[j])) {
            // An I picture's position is the sequence header before it, a P or B picture's its own.
            from = headers[j].As<TPictureHeaderRecord>().file_position + 4;
            break;
        }
        count += headers.Kind(j) == kind::SequenceHeader ? 1 : 0;
    }
    return NthStartCode(fd, from, 0xB3, count);
}

// The bytes of the sequence header in force at the picture entry index and of the extensions after it.
std::optional<std::vector<uint8_t>> SequenceRun(int fd, const THeaderList& headers, int64_t index) {
    const int64_t s = LastSequenceEntry(headers, index);
    if (s < 0) {
        return std::nullopt;
    }
    const std::optional<int64_t> position = SequencePosition(fd, headers, s);
    if (!position) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes = ReadBytes(fd, *position, kSequenceRunLimit);
    if (FindStartCode(bytes, 0, 0xB3) != 0) {
        return std::nullopt;
    }
    int64_t end = static_cast<int64_t>(bytes.size());
    // Scanning starts at 4 to skip the header's own code; 0xB5 extensions are taken in, and the
    // first other start code ends the run.
    for (int64_t at = 4;;) {
        const int64_t next = FindStartCode(bytes, at, -1);
        if (next < 0) {
            // No further start code within a full read means the run may go past the limit, so it
            // is refused; a shorter read reached the end of the file, and the run ends there.
            if (static_cast<int64_t>(bytes.size()) == kSequenceRunLimit) {
                return std::nullopt;
            }
            break;
        }
        if (bytes[next + 3] != 0xB5) {
            end = next;
            break;
        }
        at = next + 4;
    }
    bytes.resize(static_cast<size_t>(end));
    return bytes;
}

// The B pictures that follow the I picture entry first (after its second field) before any other
// picture, GOP or sequence header, or the piece's end.
struct TLeadingPictures {
    int64_t First = -1;
    int64_t Last = -1;
    int64_t Count = 0;
};

TLeadingPictures LeadingBPictures(const THeaderList& headers, int64_t first, int64_t finish) {
    TLeadingPictures leading;
    bool secondField = IsFieldPicture(headers, first);
    for (int64_t j = first + 1; j < headers.size() && !EndsGop(headers.Kind(j)); ++j) {
        if (!IsPictureEntry(headers[j])) {
            continue;
        }
        const TPictureHeaderRecord picture = headers[j].As<TPictureHeaderRecord>();
        if (std::exchange(secondField, false)) {
            continue;
        }
        const int64_t position = picture.file_position;
        // Count counts picture entries, so a B picture coded as two fields counts twice; B
        // pictures at or past finish are outside the piece.
        if (picture.picture_coding_type != 3 || position >= finish) {
            break;
        }
        leading.First = leading.First < 0 ? j : leading.First;
        leading.Last = j;
        ++leading.Count;
    }
    return leading;
}

uint32_t BigEndian(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

std::vector<uint8_t> BigEndianBytes(uint32_t word) {
    return {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
            static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
}

// The 25 time_code bits at the top of the word after a GOP start code.
TGopTimeCode TimeCodeOf(uint32_t word) {
    return {static_cast<int32_t>(word >> 26 & 31), static_cast<int32_t>(word >> 20 & 63),
            static_cast<int32_t>(word >> 13 & 63), static_cast<int32_t>(word >> 7 & 63), (word >> 31) != 0};
}

uint32_t WithTimeCode(uint32_t word, const TGopTimeCode& tc) {
    // Only the four counters are replaced; drop_frame, the marker bit, closed_gop, broken_link and
    // the low bits stay as read.
    word &= ~((31u << 26) | (63u << 20) | (63u << 13) | (63u << 7));
    return word | static_cast<uint32_t>(tc.Hours) << 26 | static_cast<uint32_t>(tc.Minutes) << 20 |
           static_cast<uint32_t>(tc.Seconds) << 13 | static_cast<uint32_t>(tc.Pictures) << 7;
}

struct TPatch {
    int64_t Position;
    std::vector<uint8_t> Bytes;
};

// The kept ranges of the source, with the patches written over them.
void AppendKept(std::vector<TPieceSegment>& segments, int64_t from, int64_t to,
                const std::vector<TPatch>& patches) {
    // patches must be sorted by Position, and one starting outside [from, to) is ignored. Example:
    // from 100, to 200 and a 4-byte patch at 150 give source 100..150, the patch, then source
    // 154..200.
    int64_t at = from;
    for (const TPatch& patch : patches) {
        if (patch.Position < from || patch.Position >= to) {
            continue;
        }
        if (patch.Position > at) {
            segments.push_back({at, patch.Position - at, {}});
        }
        segments.push_back({0, 0, patch.Bytes});
        at = patch.Position + static_cast<int64_t>(patch.Bytes.size());
    }
    if (to > at) {
        segments.push_back({at, to - at, {}});
    }
}

TToolStatus NotAsAnalysed(const TRangeCopier& source, const std::string& what) {
    return TToolStatus::Failure(what + " in " + source.Source() + " (was it changed since it was analysed?)");
}

}  // namespace

std::optional<int64_t> PlayableStartPicture(const THeaderList& Headers, int64_t Index) {
    for (int64_t j = Index; j >= 0; --j) {
        if (IsPictureEntry(Headers[j]) && Headers[j].As<TPictureHeaderRecord>().picture_coding_type == 1) {
            return j;
        }
    }
    return std::nullopt;
}

TToolStatus PlanPlayablePiece(const TRangeCopier& Source, const THeaderList& Headers, int64_t FirstPicture,
                              int64_t Start, int64_t Finish, bool DropLeadingB,
                              std::vector<TPieceSegment>& Segments, TPlayableEdits& Edits) {
    Segments.clear();
    Edits = {};
    const int fd = Source.Fd();
    const std::vector<uint8_t> head = ReadBytes(fd, Start, std::min(Finish - Start, kHeadLimit));
    const int64_t picture = FindStartCode(head, 0, 0x00);
    // Six bytes are needed: the start code and the two bytes holding temporal_reference.
    if (picture < 0 || picture + 6 > static_cast<int64_t>(head.size())) {
        return NotAsAnalysed(
            Source, "the first picture of the piece at byte " + std::to_string(Start) + " is not found");
    }
    int64_t gop = FindStartCode(head, 0, 0xB8);
    // A GOP header counts only when its start code and the 4-byte word after it lie wholly before
    // the first picture.
    if (gop > picture || gop + 8 > picture) {
        gop = -1;
    }
    std::vector<TPatch> patches;
    // head[3] is read only when a start code sits at byte 0, so at least four bytes are there.
    if (FindStartCode(head, 0, -1) != 0 || head[3] != 0xB3) {
        std::optional<std::vector<uint8_t>> run = SequenceRun(fd, Headers, FirstPicture);
        if (!run) {
            return NotAsAnalysed(
                Source, "no sequence header is found for the piece at byte " + std::to_string(Start));
        }
        Segments.push_back({0, 0, std::move(*run)});
        Edits.SequenceHeaderAdded = true;
    }

    // With dropStart equal to dropEnd at Finish nothing is dropped, and the second AppendKept
    // below adds nothing.
    int64_t dropStart = Finish;
    int64_t dropEnd = Finish;
    const TPictureHeaderRecord first = Headers[FirstPicture].As<TPictureHeaderRecord>();
    const uint32_t gopWord = gop >= 0 ? BigEndian(head.data() + gop + 4) : 0;
    // Without a GOP header in the head the GOP counts as open; leading B pictures can then still
    // be dropped, but no GOP word is patched and nothing is renumbered.
    const bool open = gop < 0 || (gopWord & kClosedGop) == 0;
    const TLeadingPictures leading = first.picture_coding_type == 1 && open
                                         ? LeadingBPictures(Headers, FirstPicture, Finish)
                                         : TLeadingPictures{};
    if (leading.Count > 0 && DropLeadingB) {
        const TPictureHeaderRecord b = Headers[leading.First].As<TPictureHeaderRecord>();
        dropStart = b.file_position;
        // They end where the next picture, sequence or GOP header, or sequence end code begins.
        const int64_t last = Headers[leading.Last].As<TPictureHeaderRecord>().file_position;
        // The dropped bytes run from the first B picture's start code to the next start code that
        // ends the last one, or to Finish.
        dropEnd = NextStartCode(fd, last + 4, Finish, EndsPicture).value_or(Finish);
        Edits.DroppedPictures = leading.Count;
        const int32_t shift = first.temporal_reference;
        if (gop >= 0) {
            uint32_t word = gopWord | kClosedGop;
            if (shift > 0) {
                const int64_t s = LastSequenceEntry(Headers, FirstPicture);
                // Without a sequence header entry the rate is 0, and AddPictures leaves the time
                // code unchanged.
                const double rate =
                    s >= 0 ? FrameRateValue(Headers[s].As<TSequenceHeaderRecord>().frame_rate_code) : 0;
                word = WithTimeCode(word, AddPictures(TimeCodeOf(word), shift, rate));
            }
            patches.push_back({Start + gop + 4, BigEndianBytes(word)});
            Edits.ClosedGopSet = true;
        }
        // temporal_reference counts from the first picture shown after the GOP header, now the I picture.
        int64_t previous = Start + picture;
        for (int64_t j = FirstPicture;
             gop >= 0 && shift > 0 && j < Headers.size() && Headers.Kind(j) != kind::GopHeader; ++j) {
            if (!IsPictureEntry(Headers[j])) {
                continue;
            }
            const TPictureHeaderRecord p = Headers[j].As<TPictureHeaderRecord>();
            // The first picture's start code is known from the head. An entry whose file_position
            // may point at a sequence header is found as the next picture start code after the
            // previous one; other entries use their own position.
            std::optional<int64_t> at = j == FirstPicture ? Start + picture
                                        : PointsAtSequence(p)
                                            ? NextStartCode(fd, previous + 4, Finish, IsPictureCode)
                                            : std::optional<int64_t>(int64_t{p.file_position});
            if (!at || *at >= Finish) {
                break;
            }
            // previous advances even over dropped B pictures, so the next search starts past them.
            previous = *at;
            if (j >= leading.First && j <= leading.Last) {
                continue;
            }
            const std::vector<uint8_t> bytes = ReadBytes(fd, *at + 4, 2);
            if (bytes.size() != 2) {
                return NotAsAnalysed(Source,
                                     "picture header at byte " + std::to_string(*at) + " is cut short");
            }
            // temporal_reference is 10 bits: the top 8 go into the first byte and the low 2 into
            // the top of the second, whose other 6 bits are kept as read. The & 1023 keeps the
            // difference within 10 bits.
            const uint32_t reference = static_cast<uint32_t>(p.temporal_reference - shift) & 1023u;
            patches.push_back({*at + 4,
                               {static_cast<uint8_t>(reference >> 2),
                                static_cast<uint8_t>((bytes[1] & 0x3F) | (reference & 3) << 6)}});
        }
    } else if (leading.Count > 0 && gop >= 0) {
        // When not dropping, the leading B pictures are kept but marked by broken_link. The patch
        // is written even when the bit was already set, and only a newly set bit is reported.
        patches.push_back({Start + gop + 4, BigEndianBytes(gopWord | kBrokenLink)});
        Edits.BrokenLinkSet = (gopWord & kBrokenLink) == 0;
    }
    std::sort(patches.begin(), patches.end(),
              [](const TPatch& a, const TPatch& b) { return a.Position < b.Position; });

    AppendKept(Segments, Start, dropStart, patches);
    AppendKept(Segments, dropEnd, Finish, patches);
    // This is the end of the last source bytes kept: Finish when bytes after the dropped range are
    // kept, else where the drop starts (Finish itself when nothing was dropped).
    const int64_t keptEnd = dropEnd < Finish ? Finish : dropStart;
    const std::vector<uint8_t> tail =
        ReadBytes(fd, std::max(keptEnd - 4, Start), std::min<int64_t>(keptEnd - Start, 4));
    // A piece under 4 bytes, or whose kept source bytes do not end with 00 00 01 B7, gets a
    // sequence end code appended.
    if (tail.size() != 4 || std::memcmp(tail.data(), kSequenceEndCode, 4) != 0) {
        Segments.push_back({0, 0, std::vector<uint8_t>(kSequenceEndCode, kSequenceEndCode + 4)});
        Edits.SequenceEndAdded = true;
    }
    return TToolStatus::Success();
}

TToolStatus PlanPiece(const TRangeCopier& Source, const THeaderList& Headers, int64_t FirstPicture,
                      int64_t Start, int64_t Finish, const TPlayableOptions& Options,
                      std::vector<TPieceSegment>& Segments, TPlayableEdits& Edits) {
    if (Options.Playable) {
        return PlanPlayablePiece(Source, Headers, FirstPicture, Start, Finish, Options.DropLeadingB, Segments,
                                 Edits);
    }
    Edits = {};
    // When not playable, one segment copies the whole range unchanged and no edits are reported.
    Segments.assign(1, TPieceSegment{Start, Finish - Start, {}});
    return TToolStatus::Success();
}

std::string PlayableEditsText(const TPlayableEdits& Edits) {
    std::vector<std::string> parts;
    if (Edits.SequenceHeaderAdded) {
        parts.emplace_back("sequence header added");
    }
    if (Edits.DroppedPictures > 0) {
        parts.push_back(std::to_string(Edits.DroppedPictures) + " leading B pictures dropped");
    }
    if (Edits.ClosedGopSet) {
        parts.emplace_back("closed_gop set");
    }
    if (Edits.BrokenLinkSet) {
        parts.emplace_back("broken_link set");
    }
    if (Edits.SequenceEndAdded) {
        parts.emplace_back("sequence end code added");
    }
    std::string text;
    for (const std::string& part : parts) {
        // Parts are joined with ", " in a fixed order.
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

}  // namespace velmora
