/*
 * Finds MPEG video syntax events by scanning raw bytes for 00 00 01 prefixes and reading header
 * fields bit by bit, then hands them to an IPictureObserver in stream order. TEventLog is one such
 * observer: it turns each event into one text line, so two event sources can be compared line by
 * line. WalkStartCodes lists every start code first, then walks that list once. While walking it
 * keeps two flags: whether a picture is open and whether a GOP header was the last header seen.
 */
#include "support/picture_events.h"

#include <algorithm>

#include "analysis/line21_caption.h"

namespace velmora::test {

namespace {

struct TCode {
    int64_t Position;
    uint8_t Value;
};

// The loop needs the value byte after a prefix to be in range, so a prefix in the last three bytes
// is not listed. After a match the scan jumps past the value byte.
std::vector<TCode> StartCodes(const std::vector<uint8_t>& Bytes) {
    std::vector<TCode> codes;
    const int64_t size = static_cast<int64_t>(Bytes.size());
    for (int64_t i = 0; i + 3 < size;) {
        if (Bytes[i] == 0 && Bytes[i + 1] == 0 && Bytes[i + 2] == 1) {
            codes.push_back({i, Bytes[i + 3]});
            i += 4;
        } else {
            ++i;
        }
    }
    return codes;
}

// Width bits from bit Offset after the start code at Position (bits past the end read as 0).
uint32_t Field(const std::vector<uint8_t>& Bytes, int64_t Position, int Offset, int Width) {
    uint32_t value = 0;
    // Offset counts from the first byte after the value byte. With kRealHeaders, bits 28..31 are
    // the low nibble of 0x23, giving frame_rate_code 3. Bits 32..49 read FF FF and the top two
    // bits of E0, giving 0x3FFFF.
    for (int64_t bit = (Position + 4) * 8 + Offset; bit < (Position + 4) * 8 + Offset + Width; ++bit) {
        const size_t byte = static_cast<size_t>(bit / 8);
        value = (value << 1) | (byte < Bytes.size() ? (Bytes[byte] >> (7 - bit % 8)) & 1u : 0u);
    }
    return value;
}

// These are the codes a picture holds: slices, user data, extensions and system-layer codes. Any
// other code closes an open picture.
bool InPicture(uint8_t Value) {
    return (Value >= 0x01 && Value <= 0xAF) || Value == 0xB2 || Value == 0xB5 || Value >= 0xB9;
}

}  // namespace

void WalkStartCodes(const std::vector<uint8_t>& Bytes, IPictureObserver& Observer) {
    const std::vector<TCode> codes = StartCodes(Bytes);
    const int64_t size = static_cast<int64_t>(Bytes.size());
    bool pictureOpen = false;
    bool afterGop = false;
    for (size_t k = 0; k < codes.size(); ++k) {
        const auto [p, v] = codes[k];
        const TCode* next = k + 1 < codes.size() ? &codes[k + 1] : nullptr;
        // The end is reported at the closing code's position and before that code's own event. So
        // OnPictureEnd always comes before the next picture or header event.
        if (pictureOpen && !InPicture(v)) {
            Observer.OnPictureEnd(p);
            pictureOpen = false;
        }
        // Only these four codes change the flag, so slices and extensions between a GOP header and
        // user data leave it set.
        if (v == 0x00 || v == 0xB3 || v == 0xB7 || v == 0xB8) {
            afterGop = v == 0xB8;
        }
        if (v == 0xB3) {
            Observer.OnSequenceHeader(
                {p, Field(Bytes, p, 32, 18), Field(Bytes, p, 51, 10), Field(Bytes, p, 28, 4)});
            // An extension is taken as the sequence extension only when it directly follows, and
            // ++k keeps it from being visited again. Its bit_rate_extension starts at bit 19,
            // after the identifier and profile, progressive, chroma and size bits.
            if (next && next->Value == 0xB5) {
                const int64_t e = next->Position;
                Observer.OnSequenceExtension({Field(Bytes, e, 19, 12), Field(Bytes, e, 32, 8),
                                              Field(Bytes, e, 41, 2), Field(Bytes, e, 43, 5)});
                ++k;
            }
        } else if (v == 0xB8) {
            // Bit 0 is drop_frame_flag, followed by 5 hour bits and 6 minute bits. The marker at
            // bit 12 is skipped, then come 6 second bits, 6 picture bits, closed_gop at bit 25 and
            // broken_link at bit 26.
            Observer.OnGopHeader(
                {p, static_cast<int32_t>(Field(Bytes, p, 1, 5)), static_cast<int32_t>(Field(Bytes, p, 6, 6)),
                 static_cast<int32_t>(Field(Bytes, p, 13, 6)), static_cast<int32_t>(Field(Bytes, p, 19, 6)),
                 Field(Bytes, p, 0, 1) == 1, Field(Bytes, p, 25, 1) == 1, Field(Bytes, p, 26, 1) == 1});
        } else if (v == 0x00) {
            TPictureEvent picture;
            picture.Position = p;
            // With kRealHeaders, the bytes 00 0F give temporal_reference 0 and coding type 001,
            // which is 1.
            picture.TemporalReference = static_cast<int32_t>(Field(Bytes, p, 0, 10));
            picture.CodingType = static_cast<int32_t>(Field(Bytes, p, 10, 3));
            if (next && next->Value == 0xB5) {
                const int64_t e = next->Position;
                picture.CodingExtension = true;
                // After the 4-bit identifier, 16 f_code bits and 2 intra_dc_precision bits,
                // picture_structure sits at bit 22. With F3 41 80, that gives structure 3, top 0,
                // repeat 0 and progressive 1.
                picture.PictureStructure = static_cast<int32_t>(Field(Bytes, e, 22, 2));
                picture.TopFieldFirst = Field(Bytes, e, 24, 1) == 1;
                picture.RepeatFirstField = Field(Bytes, e, 30, 1) == 1;
                picture.ProgressiveFrame = Field(Bytes, e, 32, 1) == 1;
                ++k;
            }
            Observer.OnPicture(picture);
            pictureOpen = true;
        } else if (v == 0xB2 && afterGop) {
            afterGop = false;
            // Only the first user data after a GOP header is checked. At most 10 payload bytes go
            // to CarriesLine21Data, and fewer if the next code or the end of the file comes
            // sooner.
            const int64_t end = next ? next->Position : size;
            const int32_t count = static_cast<int32_t>(std::min<int64_t>(10, end - (p + 4)));
            if (count > 0 && CarriesLine21Data(Bytes.data() + p + 4, count)) {
                Observer.OnCaptionData(p);
            }
        } else if (v == 0xB7) {
            Observer.OnSequenceEnd(p);
        } else if (v >= 0xB9) {
            // As the cut list holds it: from the value byte up to and including the next prefix.
            const int64_t end = next ? next->Position : size - 3;
            Observer.OnForeignBlock({p + 3, end - p});
        }
    }
    // A picture still open at the end closes at the file size, and OnEndOfFile is always the last
    // call.
    if (pictureOpen) {
        Observer.OnPictureEnd(size);
    }
    Observer.OnEndOfFile(size);
}

void TEventLog::OnSequenceHeader(const TSequenceHeaderEvent& E) {
    Lines.push_back("sequence " + std::to_string(E.Position) + " rate " + std::to_string(E.BitRateValue) +
                    " vbv " + std::to_string(E.VbvBufferSizeValue) + " code " +
                    std::to_string(E.FrameRateCode));
}

void TEventLog::OnSequenceExtension(const TSequenceExtensionEvent& E) {
    Lines.push_back("extension rate " + std::to_string(E.BitRateExtension) + " vbv " +
                    std::to_string(E.VbvBufferSizeExtension) + " n " + std::to_string(E.FrameRateExtensionN) +
                    " d " + std::to_string(E.FrameRateExtensionD));
}

void TEventLog::OnGopHeader(const TGopHeaderEvent& E) {
    // The three flags are written as 0/1 digits with no separator, so the real headers give "flags
    // 010".
    Lines.push_back("gop " + std::to_string(E.Position) + " " + std::to_string(E.Hours) + ":" +
                    std::to_string(E.Minutes) + ":" + std::to_string(E.Seconds) + ":" +
                    std::to_string(E.Pictures) + " flags " + std::to_string(E.DropFrame) +
                    std::to_string(E.ClosedGop) + std::to_string(E.BrokenLink));
}

void TEventLog::OnPicture(const TPictureEvent& E) {
    std::string line = "picture " + std::to_string(E.Position) + " type " + std::to_string(E.CodingType) +
                       " tr " + std::to_string(E.TemporalReference);
    // Without a coding extension the line stops after the temporal reference, so streams with and
    // without one give different lines.
    if (E.CodingExtension) {
        line += " structure " + std::to_string(E.PictureStructure) + " flags " +
                std::to_string(E.TopFieldFirst) + std::to_string(E.RepeatFirstField) +
                std::to_string(E.ProgressiveFrame);
    }
    Lines.push_back(line);
}

void TEventLog::OnPictureEnd(int64_t Position) {
    Lines.push_back("end " + std::to_string(Position));
}

void TEventLog::OnForeignBlock(const TDataBlock& Block) {
    Lines.push_back("foreign " + std::to_string(Block.Position) + " " + std::to_string(Block.Length));
}

void TEventLog::OnCaptionData(int64_t Position) {
    Lines.push_back("captions " + std::to_string(Position));
}

void TEventLog::OnSequenceEnd(int64_t Position) {
    Lines.push_back("sequence end " + std::to_string(Position));
}

void TEventLog::OnEndOfFile(int64_t FileSize) {
    Lines.push_back("file end " + std::to_string(FileSize));
}

}  // namespace velmora::test
