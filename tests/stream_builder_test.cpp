/*
 * Checks the test stream builder against separate readers. Its bit writer packs bits from the top
 * and pads with zeros. Each header helper writes its fields at the widths a file bit stream reads
 * back. Chained helpers emit start codes in call order, at the offsets the builder reports.
 * Optional parts add bytes only when their flags ask for them. Given the sample's field values,
 * the builder writes the hand-written sample headers, and the analyser parses those bytes back
 * into the same values.
 */
#include "support/stream_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/header_kinds.h"
#include "io/file_bit_stream.h"
#include "settings/processing_mode.h"
#include "support/analyser_run.h"
#include "support/real_headers.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

// The writer takes 45 bits: 101, nine ones, the 32 bits of 0xDEADBEEF, then a single 1. The first
// byte is 101 plus five of the ones, 0xBF. The last byte is the closing F nibble, the lone 1 and
// three zero pad bits, 0xF8.
TEST(BitWriter, PacksBitsMostSignificantFirstAndPadsWithZeros) {
    TBitWriter w;
    w.PutBits(0b101, 3);
    w.PutBits(0x1FF, 9);
    w.PutBits(0xDEADBEEF, 32);
    w.PutBit(1);
    EXPECT_FALSE(w.Aligned());
    EXPECT_EQ(w.Bytes(), (std::vector<uint8_t>{0xBF, 0xFD, 0xEA, 0xDB, 0xEE, 0xF8}));
    // The start code first pads to the next byte boundary, so it lands after the six bytes above.
    // Six plus the four bytes of 00 00 01 B7 gives the offset of 10.
    w.PutStartCode(0xB7);
    EXPECT_EQ(w.Offset(), 10);
    EXPECT_EQ(w.Bytes(), (std::vector<uint8_t>{0xBF, 0xFD, 0xEA, 0xDB, 0xEE, 0xF8, 0x00, 0x00, 0x01, 0xB7}));
}

// Headers with every optional part present and unusual values read back field by field.
TEST(StreamBuilder, HeadersReadBackBitExactly) {
    TSequenceHeaderFields seq;
    seq.horizontal_size_value = 0xABC;
    seq.vertical_size_value = 0x123;
    seq.aspect_ratio_information = 3;
    seq.bit_rate_value = 0x3FFFF;
    seq.load_intra_quantiser_matrix = 1;
    seq.intra_quantiser_matrix = RampMatrix();
    seq.load_non_intra_quantiser_matrix = 1;
    TPictureHeaderFields pic;
    pic.temporal_reference = 1023;
    pic.picture_coding_type = 3;
    pic.vbv_delay = 0x1234;
    // Type 3 is set above, so the header carries both vector pairs that the reads below expect.
    pic.forward_f_code = 5;
    pic.full_pel_backward_vector = 1;
    pic.backward_f_code = 6;
    pic.extra_information_picture = {0xA5, 0x00};
    TPictureCodingExtensionFields coding;
    // Only two of the four f codes are set here. The other two read back as 15, which makes the
    // nibbles 1, F, F, 9.
    coding.f_code[0][0] = 1;
    coding.f_code[1][1] = 9;
    coding.composite_display_flag = 1;
    coding.field_sequence = 5;
    coding.burst_amplitude = 0x55;
    coding.sub_carrier_phase = 0xC3;
    TGopHeaderFields gop;
    gop.drop_frame_flag = 1;
    gop.time_code_hours = 23;
    gop.time_code_minutes = 59;
    gop.time_code_seconds = 58;
    gop.time_code_pictures = 29;
    gop.broken_link = 1;

    TStreamBuilder b;
    b.SequenceHeader(seq).Gop(gop).Picture(pic).PictureCodingExtension(coding).Slice(0xAF, 3).SequenceEnd();
    TempDir dir;
    const std::string path = dir.File("built.m2v");
    b.WriteToFile(path);

    TFileBitStream r(path, 7);
    ASSERT_TRUE(r.FindPattern(1, 24));
    EXPECT_EQ(r.ReadBits(8), 0xB3u);
    EXPECT_EQ(r.ReadBits(12), 0xABCu);
    EXPECT_EQ(r.ReadBits(12), 0x123u);
    EXPECT_EQ(r.ReadBits(4), 3u);
    // The frame rate code was not set, so this 3 is the builder's default.
    EXPECT_EQ(r.ReadBits(4), 3u);
    EXPECT_EQ(r.ReadBits(18), 0x3FFFFu);
    EXPECT_EQ(r.ReadBit(), 1u);
    // The buffer size value was not set either, so 112 is its default. It is followed by
    // constrained_parameters_flag 0 and load_intra_quantiser_matrix 1.
    EXPECT_EQ(r.ReadBits(10), 112u);
    EXPECT_EQ(r.ReadBit(), 0u);
    EXPECT_EQ(r.ReadBit(), 1u);
    for (uint32_t i = 1; i <= 64; ++i) {
        ASSERT_EQ(r.ReadBits(8), i);
    }
    EXPECT_EQ(r.ReadBit(), 1u);
    // No non-intra matrix was supplied, yet its load flag is 1, so the builder writes 64 entries
    // of 16.
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(r.ReadBits(8), 16u);
    }

    ASSERT_TRUE(r.FindPattern(1, 24));
    EXPECT_EQ(r.ReadBits(8), 0xB8u);
    EXPECT_EQ(r.ReadBit(), 1u);
    EXPECT_EQ(r.ReadBits(5), 23u);
    EXPECT_EQ(r.ReadBits(6), 59u);
    EXPECT_EQ(r.ReadBit(), 1u);
    EXPECT_EQ(r.ReadBits(6), 58u);
    EXPECT_EQ(r.ReadBits(6), 29u);
    // closed_gop was left unset and reads 1; broken_link follows it.
    EXPECT_EQ(r.ReadBit(), 1u);
    EXPECT_EQ(r.ReadBit(), 1u);

    ASSERT_TRUE(r.FindPattern(1, 24));
    EXPECT_EQ(r.ReadBits(8), 0x00u);
    EXPECT_EQ(r.ReadBits(10), 1023u);
    EXPECT_EQ(r.ReadBits(3), 3u);
    EXPECT_EQ(r.ReadBits(16), 0x1234u);
    // full_pel_forward_vector 0 with forward_f_code 5 reads as 0101. full_pel_backward_vector 1
    // with backward_f_code 6 reads as 1110.
    EXPECT_EQ(r.ReadBits(4), 0b0101u);
    EXPECT_EQ(r.ReadBits(4), 0b1110u);
    // Each extra byte follows an extra_bit_picture of 1, so 0xA5 reads as the 9-bit value 0x1A5
    // and 0x00 as 0x100. A 0 bit then ends the list.
    EXPECT_EQ(r.ReadBits(9), 0x1A5u);
    EXPECT_EQ(r.ReadBits(9), 0x100u);
    EXPECT_EQ(r.ReadBit(), 0u);

    ASSERT_TRUE(r.FindPattern(1, 24));
    EXPECT_EQ(r.ReadBits(8), 0xB5u);
    EXPECT_EQ(r.ReadBits(4), 8u);
    EXPECT_EQ(r.ReadBits(16), 0x1FF9u);
    EXPECT_EQ(r.ReadBits(2), 0u);
    EXPECT_EQ(r.ReadBits(2), 3u);
    EXPECT_EQ(r.ReadBits(10), 0b1000000001u);  // top_field_first .. composite_display_flag
    // composite_display_flag 1 adds v_axis, field_sequence, sub_carrier, burst_amplitude and
    // sub_carrier_phase.
    EXPECT_EQ(r.ReadBit(), 0u);
    EXPECT_EQ(r.ReadBits(3), 5u);
    EXPECT_EQ(r.ReadBit(), 0u);
    EXPECT_EQ(r.ReadBits(7), 0x55u);
    EXPECT_EQ(r.ReadBits(8), 0xC3u);

    ASSERT_TRUE(r.FindPattern(1, 24));
    // PeekBits leaves the slice code unread, so the next search runs past it and the slice body to
    // the sequence end code.
    EXPECT_EQ(r.PeekBits(8), 0xAFu);
    ASSERT_TRUE(r.FindPattern(1, 24));
    EXPECT_EQ(r.ReadBits(8), 0xB7u);
    // The end code is the last byte written, so reading it leaves the stream at end of file.
    EXPECT_TRUE(r.FEof);
}

// A chained stream yields its start codes in the order written, at the offsets the builder reports.
TEST(StreamBuilder, ChainedHelpersWriteTheirStartCodesInOrder) {
    TStreamBuilder b;
    b.PackHeader().SequenceHeader().SequenceExtension().SequenceDisplayExtension().UserData("CC");
    // The offset is taken before Gop() writes anything, so it is where the GOP's 00 00 01 prefix
    // begins.
    const int64_t gopOffset = b.Offset();
    // With a last argument of 3, the expected list shows slices 01 to 03 after the picture and its
    // extension. The P picture below, given no count, shows slices 01 and 02.
    b.Gop().CodedPicture({}, {}, 3).PaddingPacket(2);
    TPictureHeaderFields p;
    p.picture_coding_type = 2;
    b.CodedPicture(p).SystemPacket(0xE0, {0x00, 0x03, 0x81}).SequenceEnd();
    TempDir dir;
    const std::string path = dir.File("chain.m2v");
    b.WriteToFile(path);

    TFileBitStream r(path, 16);
    std::vector<uint32_t> codes;
    while (r.FindPattern(1, 24)) {
        if (r.PeekBits(8) == code::Gop) {
            // After FindPattern the position is just past the three-byte prefix, hence the minus
            // 3.
            EXPECT_EQ(r.Position() - 3, gopOffset);
        }
        codes.push_back(r.ReadBits(8));
    }
    const std::vector<uint32_t> expected = {0xBA, 0xB3, 0xB5, 0xB5, 0xB2, 0xB8, 0x00, 0xB5, 0x01,
                                            0x02, 0x03, 0xBE, 0x00, 0xB5, 0x01, 0x02, 0xE0, 0xB7};
    EXPECT_EQ(codes, expected);
}

TEST(StreamBuilder, OptionalPartsFollowTheirFlags) {
    // Clearing colour_description drops the three colour bytes. The payload is 61 bits, or 8
    // bytes, by default and 37 bits, or 5 bytes, without them, hence 12 against 9.
    TSequenceDisplayExtensionFields display;
    display.colour_description = 0;
    // In temporal mode the payload is a 4-bit identifier, a 2-bit mode and a 4-bit layer id. Then
    // come picture_mux_enable, mux_to_progressive_sequence and two 3-bit mux fields: 18 bits in 3
    // bytes, 7 with the start code.
    TSequenceScalableExtensionFields temporal;
    temporal.scalable_mode = 3;
    temporal.picture_mux_enable = 1;
    // Three offset pairs follow the 4-bit identifier, each value 16 bits plus a marker bit: 4 + 3
    // × 34 = 106 bits, or 14 bytes.
    TPictureDisplayExtensionFields offsets;
    offsets.offsets.resize(3);
    // Sizes in bytes: start code 4 plus the aligned payload.
    const struct {
        // A type 1 picture header is 29 bits, or 4 bytes, and type 2 adds 4 bits for 33 bits, or 5
        // bytes. The default coding extension is 34 bits, or 5 bytes, since its composite flag is
        // 0. A padding packet of 5 adds a 2-byte length and 5 bytes. A quantiser matrix extension
        // with one matrix loaded is 4 + 4 + 512 bits, or 65 bytes.
        std::vector<uint8_t> bytes;
        size_t size;
    } cases[] = {
        {TStreamBuilder().SequenceHeader().Bytes(), 12},
        {TStreamBuilder().SequenceExtension().Bytes(), 10},
        {TStreamBuilder().SequenceDisplayExtension().Bytes(), 12},
        {TStreamBuilder().SequenceDisplayExtension(display).Bytes(), 9},
        {TStreamBuilder().SequenceScalableExtension().Bytes(), 12},
        {TStreamBuilder().SequenceScalableExtension(temporal).Bytes(), 7},
        {TStreamBuilder().QuantMatrixExtension().Bytes(), 4 + 65},
        {TStreamBuilder().PictureDisplayExtension(offsets).Bytes(), 4 + 14},
        {TStreamBuilder().Picture(1, 0).Bytes(), 8},
        {TStreamBuilder().Picture(2, 0).Bytes(), 9},
        {TStreamBuilder().PictureCodingExtension().Bytes(), 9},
        {TStreamBuilder().PaddingPacket(5).Bytes(), 11},
        {TStreamBuilder().PackHeader().Bytes(), 14},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].bytes.size(), cases[i].size) << "case " << i;
    }
}

// The hand-written bytes are those of the real sample, and the builder writes them from the same values.
TEST(RealHeaders, BuilderWritesTheHandWrittenBytesOfTheSample) {
    // The whole byte vectors are compared, so the builder must write exactly the sample's header
    // bytes and nothing after them.
    const std::vector<uint8_t> literal(kRealHeaders.begin(), kRealHeaders.end());
    const TRealHeaderFields f;
    TStreamBuilder b;
    b.SequenceHeader(f.Sequence).SequenceExtension(f.Extension).Gop(f.Gop).Picture(f.Picture);
    b.PictureCodingExtension(f.Coding);
    EXPECT_EQ(b.Bytes(), literal);

    const std::string sample = VELMORA_TEST_DATA_DIR "/pal_gop_seq.m2v";
    if (!std::filesystem::exists(sample)) {
        GTEST_SKIP() << sample << " is not there";
    }
    std::vector<uint8_t> head = ReadFileBytes(sample);
    // Only as many leading bytes as the literal has are compared. A shorter file is padded with
    // zeros by resize and then differs.
    head.resize(literal.size());
    EXPECT_EQ(head, literal);
}

TEST(RealHeaders, AnalyserReadsTheFieldValuesOfTheHandWrittenBytes) {
    TempDir dir;
    const std::string path = dir.File("real.m2v");
    WriteFileBytes(path, std::vector<uint8_t>(kRealHeaders.begin(), kRealHeaders.end()));
    const TAnalysed a = AnalyseFile(path, kShowExtendedTreeMode);
    ASSERT_EQ(a.Kinds(), (std::vector<int32_t>{kind::SequenceHeader, kind::SequenceExtension, kind::GopHeader,
                                               kind::PictureHeader, kind::PictureCodingExtension,
                                               kind::PictureData, kind::FileEnd}));
    // record(i) is the i-th parsed header, in the order Kinds() lists them.
    const auto record = [&a](int64_t i) { return a.Stream->Headers()[i]; };

    const auto seq = record(0).As<TSequenceHeaderRecord>();
    EXPECT_EQ(seq.horizontal_size_value, 720u);
    EXPECT_EQ(seq.vertical_size_value, 576u);
    EXPECT_EQ(seq.aspect_ratio_information, 2u);
    EXPECT_EQ(seq.frame_rate_code, 3u);
    EXPECT_EQ(seq.bit_rate_value, 0x3FFFFu);
    EXPECT_EQ(seq.marker_bit, 1u);
    EXPECT_EQ(seq.vbv_buffer_size_value, 3u);
    // Fields that must all be zero are checked as one sum, so any nonzero field makes the sum
    // nonzero.
    EXPECT_EQ(seq.constrained_parameters_flag + seq.load_intra_quantiser_matrix +
                  seq.load_non_intra_quantiser_matrix,
              0u);

    const auto ext = record(1).As<TSequenceExtensionRecord>();
    EXPECT_EQ(ext.extension_start_code_identifier, 1u);
    EXPECT_EQ(ext.profile_and_level_indication, 0x48u);
    EXPECT_EQ(ext.progressive_sequence, 1u);
    EXPECT_EQ(ext.chroma_format, 1u);
    EXPECT_EQ(ext.marker_bit, 1u);
    EXPECT_EQ(ext.horizontal_size_extension + ext.vertical_size_extension + ext.bit_rate_extension +
                  ext.vbv_buffer_size_extension + ext.low_delay + ext.frame_rate_extension_n +
                  ext.frame_rate_extension_d,
              0u);

    const auto gop = record(2).As<TGopHeaderRecord>();
    EXPECT_EQ(gop.drop_frame_flag, 0);
    EXPECT_EQ(gop.time_code_hours + gop.time_code_minutes + gop.time_code_seconds + gop.time_code_pictures,
              0);
    EXPECT_EQ(gop.marker_bit, 1);
    EXPECT_EQ(gop.closed_gop, 1);
    EXPECT_EQ(gop.broken_link, 0);

    const auto pic = record(3).As<TPictureHeaderRecord>();
    EXPECT_EQ(pic.temporal_reference, 0);
    EXPECT_EQ(pic.picture_coding_type, 1);
    EXPECT_EQ(pic.vbv_delay, 0xFFFF);
    EXPECT_EQ(pic.extra_bit_picture, 0);

    const auto coding = record(4).As<TPictureCodingExtensionRecord>();
    EXPECT_EQ(coding.extension_start_code_identifier, 8);
    for (const auto& pair : coding.f_code) {
        EXPECT_EQ(pair[0], 15);
        EXPECT_EQ(pair[1], 15);
    }
    EXPECT_EQ(coding.intra_dc_precision, 0);
    EXPECT_EQ(coding.picture_structure, 3);
    EXPECT_EQ(coding.top_field_first, 0);
    EXPECT_EQ(coding.frame_pred_frame_dct, 1);
    EXPECT_EQ(coding.concealment_motion_vectors + coding.q_scale_type + coding.intra_vlc_format +
                  coding.alternate_scan + coding.repeat_first_field + coding.composite_display_flag,
              0);
    EXPECT_EQ(coding.chroma_420_type, 1);
    EXPECT_EQ(coding.progressive_frame, 1);
}

}  // namespace
}  // namespace velmora::test
