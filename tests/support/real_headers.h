// The first 47 bytes of tests/data/pal_gop_seq.m2v (an ffmpeg encode) written out by hand, with the
// field values they hold: a check of the stream builder and of the parsers that neither can pass alone.
#pragma once

#include <array>
#include <cstdint>

#include "support/stream_builder.h"

namespace velmora::test {

// Each line notes its bits most significant first; "|" separates fields, "pad" marks the zero bits
// that align the next start code.
inline constexpr std::array<uint8_t, 47> kRealHeaders = {
    // Sequence header, offset 0.
    0x00, 0x00, 0x01, 0xB3,  // start code prefix | sequence_header_code
    0x2D, 0x02, 0x40,        // horizontal_size_value 0x2D0 = 720 | vertical_size_value 0x240 = 576
    0x23,                    // aspect_ratio_information 0010 = 2 (4:3) | frame_rate_code 0011 = 3 (25)
    0xFF, 0xFF,              // bit_rate_value, bits 17..2: all 1
    0xE0,                    // 11 bit_rate_value (0x3FFFF) | 1 marker_bit | 00000 vbv_buffer_size_value
    0x18,                    // 00011 vbv_buffer_size_value (3) | 0 constrained_parameters_flag
                             // | 0 load_intra_quantiser_matrix | 0 load_non_intra_quantiser_matrix
    // Sequence extension, offset 12.
    0x00, 0x00, 0x01, 0xB5,  // start code prefix | extension_start_code
    0x14,                    // 0001 extension_start_code_identifier 1 | 0100 profile_and_level_indication
    0x8A,                    // 1000 profile_and_level_indication (0x48) | 1 progressive_sequence
                             // | 01 chroma_format (4:2:0) | 0 horizontal_size_extension
    0x00,                    // 0 horizontal_size_extension | 00 vertical_size_extension
                             // | 00000 bit_rate_extension
    0x01,                    // 0000000 bit_rate_extension (0) | 1 marker_bit
    0x00,                    // vbv_buffer_size_extension 0
    0x00,                    // 0 low_delay | 00 frame_rate_extension_n | 00000 frame_rate_extension_d
    // GOP header, offset 22.
    0x00, 0x00, 0x01, 0xB8,  // start code prefix | group_start_code
    0x00,                    // 0 drop_frame_flag | 00000 time_code_hours | 00 time_code_minutes
    0x08,                    // 0000 time_code_minutes (0) | 1 marker_bit | 000 time_code_seconds
    0x00,                    // 000 time_code_seconds (0) | 00000 time_code_pictures
    0x40,                    // 0 time_code_pictures (0) | 1 closed_gop | 0 broken_link | 00000 pad
    // Picture header, offset 30.
    0x00, 0x00, 0x01, 0x00,  // start code prefix | picture_start_code
    0x00,                    // temporal_reference
    0x0F,                    // 00 temporal_reference (0) | 001 picture_coding_type 1 (I) | 111 vbv_delay
    0xFF,                    // vbv_delay
    0xF8,                    // 11111 vbv_delay (0xFFFF) | 0 extra_bit_picture | 00 pad
    // Picture coding extension, offset 38.
    0x00, 0x00, 0x01, 0xB5,  // start code prefix | extension_start_code
    0x8F,                    // 1000 extension_start_code_identifier 8 | 1111 f_code[0][0] 15
    0xFF,                    // 1111 f_code[0][1] 15 | 1111 f_code[1][0] 15
    0xF3,                    // 1111 f_code[1][1] 15 | 00 intra_dc_precision | 11 picture_structure 3 (frame)
    0x41,                    // 0 top_field_first | 1 frame_pred_frame_dct | 0 concealment_motion_vectors
                             // | 0 q_scale_type | 0 intra_vlc_format | 0 alternate_scan
                             // | 0 repeat_first_field | 1 chroma_420_type
    0x80,                    // 1 progressive_frame | 0 composite_display_flag | 000000 pad
};

// The same headers as builder fields: what differs from the builder's defaults is set here.
struct TRealHeaderFields {
    TSequenceHeaderFields Sequence;
    TSequenceExtensionFields Extension;
    TGopHeaderFields Gop;
    TPictureHeaderFields Picture;
    TPictureCodingExtensionFields Coding;

    TRealHeaderFields() {
        Sequence.bit_rate_value = 0x3FFFF;
        Sequence.vbv_buffer_size_value = 3;
        Extension.progressive_sequence = 1;
        Coding.top_field_first = 0;
        Coding.frame_pred_frame_dct = 1;
        Coding.chroma_420_type = 1;
        Coding.progressive_frame = 1;
    }
};

}  // namespace velmora::test
