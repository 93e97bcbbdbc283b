// The real ffmpeg-made samples of tests/data: summary values from the counting rules, cross-checked
// with the header facts of tests/data/README.md (sizes, rates, pictures, GOPs, field flags).
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/header_kinds.h"
#include "settings/processing_mode.h"
#include "support/analyser_run.h"

namespace velmora::test {
namespace {

// One row per sample file, with its fields in the column order listed above the table.
// ForeignBlocks is the expected count both of the stream's foreign blocks and of the messages the
// run reports.
struct TSampleFacts {
    const char* File;
    int32_t Width, Height, AspectRatio, FrameRateCode, MpegVersion;
    uint32_t BitRate;
    double Pictures;
    int64_t Fields, DisplayedFrames, Frames;
    bool PullDown, DropFrame, VariableBitRate;
    int32_t MaxGop;
    int64_t Gops, SequenceHeaders;
    int32_t SequenceEnds;
    TTimeCode Start;
    size_t ForeignBlocks;
};

// Displayed frames: at 25 frames/s the picture count; otherwise (fields + A) div 2 with A from the
// last three pictures (soft_pulldown ends P(0,0) B(1,0) B(1,1): no pattern, A = R0 = 1).
// foreign_packets.m2v: two foreign packets after each of its 2 GOP headers, one after each of its
// 22 picture coding extensions.
// clang-format off
const TSampleFacts kSamples[] = {
    // file, width, height, aspect, rate code, MPEG, bit rate, pictures, fields, displayed, frames,
    // pulldown, drop frame, VBR, max GOP, GOPs, sequence headers, sequence ends, start, foreign blocks
    {"pal_gop_seq.m2v", 720, 576, 2, 3, 2, 104857200, 34, 68, 34, 34, false, false, true, 12, 3, 3, 0, {}, 0},
    {"ntsc_interlaced.m2v", 720, 480, 3, 4, 2, 104857200, 43, 86, 43, 43, false, false, true, 15, 3, 3, 0, {}, 0},
    {"mpeg1.m1v", 352, 288, 1, 3, 1, 400000, 34, 68, 34, 34, false, false, false, 12, 3, 3, 0, {}, 0},
    {"soft_pulldown.m2v", 720, 480, 2, 4, 2, 104857200, 34, 85, 43, 43, true, false, true, 12, 3, 3, 0, {}, 0},
    {"drop_frame.m2v", 720, 480, 2, 4, 2, 104857200, 43, 86, 43, 43, false, true, true, 15, 3, 3, 0, {1, 0, 0, 0}, 0},
    {"foreign_packets.m2v", 720, 576, 2, 3, 2, 104857200, 22, 44, 22, 22, false, false, true, 12, 2, 2, 0, {}, 26},
    {"two_sequences.m2v", 720, 576, 2, 3, 2, 104857200, 32, 64, 32, 32, false, false, true, 12, 3, 3, 2, {}, 0},
};
// clang-format on

void PrintTo(const TSampleFacts& facts, std::ostream* os) {
    *os << facts.File;
}

// Each test gets one row of kSamples. It copies that sample into a fresh TempDir, so any ".vnf"
// cache written beside the stream stays in the temporary directory and every test starts without
// one.
class AnalysisSamples : public ::testing::TestWithParam<TSampleFacts> {};

// Quick mode must fill the whole summary from one scan and keep no header list, so the header list
// is checked to be empty.
TEST_P(AnalysisSamples, QuickModeSummary) {
    const TSampleFacts& f = GetParam();
    TempDir dir;
    const std::string path = dir.File(f.File);
    std::filesystem::copy_file(std::string(VELMORA_TEST_DATA_DIR) + "/" + f.File, path);
    TAnalysed a = AnalyseFile(path, kQuickMode);
    const TM2VStream& s = *a.Stream;
    EXPECT_EQ(s.Summary().FWidth, f.Width);
    EXPECT_EQ(s.Summary().FHeight, f.Height);
    EXPECT_EQ(s.Summary().FAspectRatio, f.AspectRatio);
    EXPECT_EQ(s.Summary().FFrameRateCode, f.FrameRateCode);
    EXPECT_EQ(s.Summary().FMpegVersion, f.MpegVersion);
    EXPECT_EQ(s.Summary().FBitRate, f.BitRate);
    // FPictureCount is a double because field pictures count as halves, so it is compared as a
    // floating value.
    EXPECT_DOUBLE_EQ(s.Summary().FPictureCount, f.Pictures);
    EXPECT_EQ(s.Summary().FFieldCount, f.Fields);
    EXPECT_EQ(s.Summary().FDisplayedFrames, f.DisplayedFrames);
    EXPECT_EQ(s.Summary().FFrameCount, f.Frames);
    EXPECT_EQ(s.Summary().FPullDown, f.PullDown);
    EXPECT_EQ(s.Summary().FDropFrame, f.DropFrame);
    EXPECT_EQ(s.Summary().FVariableBitRate, f.VariableBitRate);
    EXPECT_EQ(s.Summary().FMaxGopPictures, f.MaxGop);
    EXPECT_EQ(s.Summary().FGopCount, f.Gops);
    EXPECT_EQ(s.Summary().FSequenceHeaderCount, f.SequenceHeaders);
    EXPECT_EQ(s.Summary().FSequenceEndCount, f.SequenceEnds);
    EXPECT_EQ(s.Summary().FStartTimeCode, f.Start);
    EXPECT_EQ(s.ForeignBlocks().size(), f.ForeignBlocks);
    // Each foreign block yields exactly one message, so samples without foreign blocks must run
    // without any message.
    EXPECT_EQ(a.Messages.size(), f.ForeignBlocks);
    EXPECT_TRUE(s.Headers().empty());
}

// Runs the same copy three times. The extended tree run gives the reference list. The two
// tree-mode runs follow it, and the last of them must be answered from the cache left by the runs
// before it.
TEST_P(AnalysisSamples, TreeFromCacheAgreesWithDirectList) {
    const TSampleFacts& f = GetParam();
    TempDir dir;
    const std::string path = dir.File(f.File);
    std::filesystem::copy_file(std::string(VELMORA_TEST_DATA_DIR) + "/" + f.File, path);
    TAnalysed direct = AnalyseFile(path, kShowExtendedTreeMode);
    TAnalysed built = AnalyseFile(path, kShowTreeMode);
    TAnalysed loaded = AnalyseFile(path, kShowTreeMode);
    // The cached list is the direct one without the extended kinds.
    std::vector<int32_t> always;
    // Keeps only these eight kinds, in the order of the extended run. Every other kind that run
    // reports must be missing from both tree-mode lists.
    for (int32_t k : direct.Kinds()) {
        if (k == kind::SequenceHeader || k == kind::SequenceExtension || k == kind::GopHeader ||
            k == kind::PictureHeader || k == kind::PictureCodingExtension || k == kind::SequenceEnd ||
            k == kind::FileEnd || k == kind::SequenceDisplayExtension) {
            always.push_back(k);
        }
    }
    EXPECT_EQ(built.Kinds(), always);
    EXPECT_EQ(loaded.Kinds(), always);
    EXPECT_TRUE(loaded.Stream->AnsweredFromCache()) << "loaded, not scanned";
    // The run that built the list and the run that loaded it must both agree with the sample row
    // on these summary fields.
    for (const TAnalysed* a : {&built, &loaded}) {
        EXPECT_DOUBLE_EQ(a->Stream->Summary().FPictureCount, f.Pictures);
        EXPECT_EQ(a->Stream->Summary().FFieldCount, f.Fields);
        EXPECT_EQ(a->Stream->Summary().FMaxGopPictures, f.MaxGop);
        EXPECT_EQ(a->Stream->Summary().FSequenceEndCount, f.SequenceEnds);
        EXPECT_EQ(a->Stream->Summary().FWidth, f.Width);
    }
}

// The generator names each instance after its file.
INSTANTIATE_TEST_SUITE_P(Data, AnalysisSamples, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<TSampleFacts>& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character becomes '_'. For example, "pal_gop_seq.m2v" becomes
                             // "pal_gop_seq_m2v".
                             std::string name = info.param.File;
                             for (char& c : name) {
                                 // The cast to unsigned char keeps std::isalnum defined for bytes
                                 // above 127.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// Cuts every reported foreign block out of the sample and compares the rest with the clean sample.
// Position and Length must therefore mark exactly the foreign bytes.
TEST(AnalysisSamplesCutList, RemovingTheCutListGivesTheCleanStream) {
    TempDir dir;
    const std::string path = dir.File("foreign.m2v");
    std::filesystem::copy_file(std::string(VELMORA_TEST_DATA_DIR) + "/foreign_packets.m2v", path);
    TAnalysed a = AnalyseFile(path, kQuickMode);
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::vector<uint8_t> cleaned;
    int64_t from = 0;
    // Copies the gap between the end of the previous block and the start of this one. This needs
    // the blocks in rising position order and not overlapping.
    for (const TDataBlock& block : a.Stream->ForeignBlocks()) {
        cleaned.insert(cleaned.end(), bytes.begin() + from, bytes.begin() + block.Position);
        from = block.Position + block.Length;
    }
    // Copies the tail after the last block, or the whole file when no block was found.
    cleaned.insert(cleaned.end(), bytes.begin() + from, bytes.end());
    EXPECT_EQ(cleaned, ReadFileBytes(std::string(VELMORA_TEST_DATA_DIR) + "/foreign_packets_clean.m2v"));
}

}  // namespace
}  // namespace velmora::test
