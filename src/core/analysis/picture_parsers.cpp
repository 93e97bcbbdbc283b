// Parsers below the sequence level: extension and user data steps, GOP and picture headers, the
// picture coding extension, slices, the sequence end and foreign (system-layer) start codes.
#include <cstdio>

#include "analysis/header_kinds.h"
#include "analysis/m2v_stream.h"
#include "text/value_tables.h"

namespace velmora {

namespace {

// The code is the value byte after a 00 00 01 prefix. This range is handled as system-layer data,
// not video syntax.
bool IsSystemCode(uint32_t code) {
    return code >= kind::FirstSystemCode && code <= 0xFF;
}
// Slice start codes span 0x01 to 0xAF, the range that SkipSlices passes over in one search.
constexpr uint8_t kFirstSliceCode = 0x01;
constexpr uint8_t kLastSliceCode = 0xAF;

}  // namespace

// Scan passes Level 0 after the sequence extension, 1 after a GOP header and 2 after the picture
// coding extension.
void TM2VStream::ParseExtensionsAndUserData(int32_t Level) {
    TFileBitStream& r = *FReader;
    // The code is only peeked: each parser reads its own value byte.
    uint32_t c = r.PeekBits(8);
    // Foreign blocks are passed over one after another, with any extensions and user data between
    // them: leaving a second one to the caller would read it as the next header and lose it from
    // the cut list.
    for (;;) {
        while (c == kind::ExtensionStart || c == kind::UserData) {
            if (c == kind::ExtensionStart) {
                // Extensions are dispatched only at the sequence and picture levels.
                if (Level == 0 || Level == 2) {
                    DispatchExtensions(Level);
                    FLastStartCode = kind::ExtensionStart;
                } else {
                    NextStartCode();  // no extension belongs after a GOP header
                }
            }
            // The code is peeked again because DispatchExtensions stops at the first code that is
            // not an extension, which may be user data.
            if (r.PeekBits(8) == kind::UserData) {
                ParseUserData();
                FLastStartCode = kind::UserData;
            }
            c = r.PeekBits(8);
        }
        // A picture, GOP, sequence or slice code is left unread for the caller.
        if (!IsSystemCode(c)) {
            return;
        }
        SkipForeignBlock(c);
        c = r.PeekBits(8);
    }
}

void TM2VStream::SkipForeignBlock(uint32_t Code) {
    TFileBitStream& r = *FReader;
    StoreStreamCode(static_cast<int32_t>(Code));
    TDataBlock block;
    // The prefix is already consumed, so the block starts at the code's value byte.
    block.Position = r.Position();
    NextStartCode();
    // As SkipToNextStartCode: a 32-bit count, taken once per block of a flood.
    block.Length = static_cast<uint32_t>(r.Position() - block.Position);
    // Every block is counted, even one that is not kept in the list.
    ++FSummary.FUnformattedCount;
    // Past the first kCutListHead blocks, a block is kept only when the whole cut list was asked
    // for.
    if (FKeepCutList || FUnformattedBlocks.size() < kCutListHead) {
        FUnformattedBlocks.push_back(block);
    }
    if (FHooks.OnLog) {
        // The flag is set only when a log hook exists.
        FSummary.FUnformattedFound = true;
        // A refused message is not lost to the count: ParseStream logs the folded lines after the
        // run.
        if (!FMessageFold.Admit(TMessageKind::ForeignData)) {
            return;
        }
        char hex[3];
        // Two hex digits and the terminator fill the three bytes.
        std::snprintf(hex, sizeof hex, "%02X", Code);
        Log("Find not formatted stream or data: " + std::string(hex) + " - " +
            StreamIdName(static_cast<int32_t>(Code)) + ", FilePos: " + std::to_string(block.Position) +
            ", Length: " + std::to_string(block.Length) + " bytes.");
    }
}

void TM2VStream::DispatchExtensions(int32_t Level) {
    TFileBitStream& r = *FReader;
    while (r.PeekBits(8) == kind::ExtensionStart) {
        // The value byte is consumed here, but the 4-bit identifier is only peeked, so the chosen
        // parser reads it again.
        r.ReadBits(8);
        const uint32_t id = r.PeekBits(4);
        if (Level == 0 && id == 2) {
            ParseSequenceDisplayExtension();
        } else if (Level == 0 && id == 5) {
            ParseSequenceScalableExtension();
        } else if (Level == 2 && id == 3) {
            ParseQuantMatrixExtension();
        } else if (Level == 2 && id == 7) {
            ParsePictureDisplayExtension();
        } else if (Level == 2 && id == 9) {
            ParsePictureSpatialScalableExtension();
        } else if (Level == 2 && id == 10) {
            ParsePictureTemporalScalableExtension();
        } else {
            // Any other identifier, or one at the wrong level, is passed over to the next start
            // code.
            NextStartCode();
        }
    }
}

void TM2VStream::ParseUserData() {
    TFileBitStream& r = *FReader;
    r.ReadBits(8);
    // The byte index is 1-based, so u[0] stays unused.
    FUserDataByteIndex = 1;
    // Only the first ten bytes of a block take part in the line-21 rules; the block search passes
    // over the rest.
    uint8_t u[11] = {};
    // FLastStartCode is set to UserData after each block, so only the first user data block after
    // a GOP header takes part in the line-21 rules.
    const bool afterGop = FLastStartCode == kind::GopHeader;
    // Reading stops after 10 bytes, at a start code prefix, or at the end of the file.
    while (FUserDataByteIndex <= 10 && r.PeekBits(24) != 1 && !r.FEof) {
        const uint8_t b = static_cast<uint8_t>(r.ReadBits(8));
        const int32_t n = FUserDataByteIndex;
        if (afterGop) {
            u[n] = b;
            // A 0xFF at byte 6 or at byte 9 selects a switch by the range of byte 5. Example: with
            // u[5] = 0x05, byte 6 sets Switch2 and byte 9 sets Switch1. A byte 5 of 0 or 0x80 sets
            // neither.
            if (n == 6 && u[6] == 0xFF) {
                if (u[5] >= 1 && u[5] <= 127) {
                    FSummary.FLine21Switch2 = true;
                } else if (u[5] >= 129) {
                    FSummary.FLine21Switch1 = true;
                }
            }
            if (n == 9 && u[9] == 0xFF) {
                if (u[5] >= 1 && u[5] <= 127) {
                    FSummary.FLine21Switch1 = true;
                } else if (u[5] >= 129) {
                    FSummary.FLine21Switch2 = true;
                }
            }
            // This runs after the two checks above, at the same byte, so it overrides them.
            // Example: u[5] = 0x01 with u[9] = 0xFF first sets Switch1, and then this check leaves
            // only Switch2 set.
            if (n == 9 && (u[6] == 0xFF || u[9] == 0xFF)) {
                if (u[5] == 0x01) {
                    FSummary.FLine21Switch1 = false;
                    FSummary.FLine21Switch2 = true;
                } else if (u[5] == 0x81) {
                    FSummary.FLine21Switch1 = true;
                    FSummary.FLine21Switch2 = false;
                }
            }
        }
        ++FUserDataByteIndex;
    }
    // The rest of the block, past the first ten bytes, is skipped here.
    NextStartCode();
    Store(kind::UserData);
}

void TM2VStream::ParseGopHeader() {
    TFileBitStream& r = *FReader;
    TGopHeaderRecord& g = FGopHeader;
    // Resetting the GOP picture count makes display indexes restart at the stream position of this
    // GOP.
    FPicturesInGop = 0;
    FCounter.StartGop();
    // The count is raised before gop_number is taken from it, so the first GOP is number 1.
    ++FSummary.FGopCount;
    g.start_code = static_cast<int32_t>(r.ReadBits(8));
    FLastStartCode = g.start_code;
    // The reads follow the GOP header order: drop flag, 5-bit hours, 6-bit minutes, marker, 6-bit
    // seconds and 6-bit pictures, then closed_gop and broken_link.
    g.drop_frame_flag = static_cast<int32_t>(r.ReadBits(1));
    if (g.drop_frame_flag == 1) {
        FSummary.FDropFrame = true;
    }
    g.time_code_hours = static_cast<int32_t>(r.ReadBits(5));
    g.time_code_minutes = static_cast<int32_t>(r.ReadBits(6));
    g.marker_bit = static_cast<int32_t>(r.ReadBits(1));
    g.time_code_seconds = static_cast<int32_t>(r.ReadBits(6));
    g.time_code_pictures = static_cast<int32_t>(r.ReadBits(6));
    g.closed_gop = static_cast<int32_t>(r.ReadBits(1));
    g.broken_link = static_cast<int32_t>(r.ReadBits(1));
    g.gop_number = static_cast<int32_t>(FSummary.FGopCount);
    // Only the first GOP header read sets the start time code.
    if (!FStartTimeCodeSet) {
        FSummary.FStartTimeCode =
            TTimeCode{static_cast<uint8_t>(g.time_code_hours), static_cast<uint8_t>(g.time_code_minutes),
                      static_cast<uint8_t>(g.time_code_seconds), static_cast<uint8_t>(g.time_code_pictures)};
        FStartTimeCodeSet = true;
    }
    NextStartCode();
    // A negative result means nothing was stored, and the previous GOP entry stays the one that
    // CheckPictureType refers to.
    if (const int64_t at = Store(kind::GopHeader, g); at >= 0) {
        FLastGopEntry = at;
    }
}

void TM2VStream::ParsePictureHeader() {
    TFileBitStream& r = *FReader;
    TPictureHeaderRecord& p = FPictureHeader;
    // The reader sits on the value byte, so the prefix begins 3 bytes earlier.
    const int64_t prefix = r.Position() - 3;
    p.start_code = static_cast<int32_t>(r.ReadBits(8));
    FLastStartCode = p.start_code;
    p.temporal_reference = static_cast<int32_t>(r.ReadBits(10));
    // Example: after 24 pictures in earlier GOPs, at the start of a new GOP (FPicturesInGop 0), a
    // temporal_reference of 2 gives display index 26.
    p.display_index = p.temporal_reference + FPicturesInStream - FPicturesInGop;
    const int32_t type = static_cast<int32_t>(r.ReadBits(3));
    FCounter.PictureHeader(type);
    p.picture_coding_type = type;
    p.file_position = (type == 0 || type == 1) ? FSequenceHeaderPos : prefix;
    p.vbv_delay = static_cast<int32_t>(r.ReadBits(16));
    // A vbv_delay of 0xFFFF marks the stream as variable bit rate.
    if (p.vbv_delay == 0xFFFF) {
        FSummary.FVariableBitRate = true;
    }
    // P and B pictures carry the forward vector fields, and only B pictures the backward ones.
    if (type == 2 || type == 3) {
        p.full_pel_forward_vector = static_cast<int32_t>(r.ReadBits(1));
        p.forward_f_code = static_cast<int32_t>(r.ReadBits(3));
    }
    if (type == 3) {
        p.full_pel_backward_vector = static_cast<int32_t>(r.ReadBits(1));
        p.backward_f_code = static_cast<int32_t>(r.ReadBits(3));
    }
    // Each 1 bit brings 8 bits of extra information. The closing 0 bit is read after the loop.
    while (r.PeekBits(1) == 1) {
        p.extra_bit_picture = static_cast<int32_t>(r.ReadBits(1));
        p.extra_information_picture = static_cast<int32_t>(r.ReadBits(8));
    }
    p.extra_bit_picture = static_cast<int32_t>(r.ReadBits(1));
    // Both counts rise only after display_index has used them.
    ++FPicturesInGop;
    ++FPicturesInStream;
    // MPEG-2 pictures are counted in ParsePictureCodingExtension instead.
    if (FSummary.FMpegVersion == 1) {
        FCounter.CountMpeg1Picture(type, p.display_index);
    }
    NextStartCode();
    // With a kept analysis the pictures are checked once the list is read back.
    if (const int64_t at = Store(kind::PictureHeader, p); at >= 0 && FRecordSink == nullptr) {
        CheckPictureType(FHeaders[at], FLastGopEntry);
    }
}

void TM2VStream::ParsePictureCodingExtension() {
    TFileBitStream& r = *FReader;
    // With no extension the picture is MPEG-1 and nothing is counted here.
    if (r.PeekBits(8) != kind::ExtensionStart) {
        return;
    }
    TPictureCodingExtensionRecord& e = FPictureCodingExtension;
    auto read = [&r](uint32_t bits) { return static_cast<int32_t>(r.ReadBits(bits)); };
    e.start_code = read(8);
    e.extension_start_code_identifier = read(4);
    e.f_code[0][0] = static_cast<uint8_t>(r.ReadBits(4));
    e.f_code[0][1] = static_cast<uint8_t>(r.ReadBits(4));
    e.f_code[1][0] = static_cast<uint8_t>(r.ReadBits(4));
    e.f_code[1][1] = static_cast<uint8_t>(r.ReadBits(4));
    e.intra_dc_precision = read(2);
    e.picture_structure = read(2);
    e.top_field_first = read(1);
    e.frame_pred_frame_dct = read(1);
    e.concealment_motion_vectors = read(1);
    e.q_scale_type = read(1);
    e.intra_vlc_format = read(1);
    e.alternate_scan = read(1);
    e.repeat_first_field = read(1);
    e.chroma_420_type = read(1);
    e.progressive_frame = read(1);
    e.composite_display_flag = read(1);
    // The five composite display fields are present in the stream only when the flag is 1.
    if (e.composite_display_flag == 1) {
        e.v_axis = read(1);
        e.field_sequence = read(3);
        e.sub_carrier = read(1);
        e.burst_amplitude = read(7);
        e.sub_carrier_phase = read(8);
    }
    // The picture is counted before the search for the next start code.
    FCounter.CodingExtension(e.picture_structure, e.top_field_first, e.repeat_first_field);
    NextStartCode();
    Store(kind::PictureCodingExtension, e);
}

void TM2VStream::SkipSlices() {
    // The hot path: one search passes over every slice start code of the picture.
    FReader->FindStartCodeOutside(kFirstSliceCode, kLastSliceCode);
    // The reader now sits on the first start code outside the slice range, or at the end of the
    // file.
    Store(kind::PictureData);
}

void TM2VStream::ParseSequenceEnd() {
    // The count is raised before the store, so each sequence end record carries its 1-based
    // number.
    ++FSummary.FSequenceEndCount;
    NextStartCode();
    Store(kind::SequenceEnd, FSummary.FSequenceEndCount);
}

}  // namespace velmora
