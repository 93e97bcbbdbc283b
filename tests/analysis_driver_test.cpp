// The parse driver: header-list kinds per processing mode, the order quirks, yield and abort.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/header_kinds.h"
#include "cache/analysis_cache.h"
#include "settings/processing_mode.h"
#include "support/analyser_run.h"

namespace velmora::test {
namespace {

// Sequence header, extension, display extension, GOP, two pictures with slices, sequence end.
TStreamBuilder TwoPictureStream() {
    // Gives 12 list entries in extended mode: six sequence and GOP level kinds, then header,
    // coding extension and slices for each picture, then sequence end and file end.
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension().SequenceDisplayExtension().Gop();
    b.Picture(1, 0).PictureCodingExtension().Slices(1, 3);
    b.Picture(2, 1).PictureCodingExtension().Slices(1, 3);
    b.SequenceEnd();
    return b;
}

// GOPs each preceded by a sequence header (and extension), Pictures frame pictures per GOP.
TStreamBuilder GopsWithSequenceHeaders(int Gops, int Pictures, bool EachGopHasHeader, bool End = true) {
    // Every GOP starts with picture type 1 and continues with type 2. Temporal references count
    // from 0 inside each GOP. With EachGopHasHeader false only the first GOP carries a sequence
    // header, so the whole stream is one run of pictures.
    TStreamBuilder b;
    for (int g = 0; g < Gops; ++g) {
        if (g == 0 || EachGopHasHeader) {
            b.SequenceHeader().SequenceExtension();
        }
        b.Gop();
        for (int p = 0; p < Pictures; ++p) {
            b.Picture(p == 0 ? 1 : 2, static_cast<uint32_t>(p)).PictureCodingExtension().Slices(1, 2);
        }
    }
    if (End) {
        b.SequenceEnd();
    }
    return b;
}

TEST(AnalysisDriver, ExtendedTreeListsEveryKindInStreamOrder) {
    TempDir dir;
    TAnalysed a = Analyse(TwoPictureStream(), dir.File("s.m2v"), kShowExtendedTreeMode);
    // The kinds follow the builder calls one to one. The slices of each picture appear as a single
    // 0x00 entry, and 0xD1 closes the list as the file-end record.
    const std::vector<int32_t> expected = {0xB3, 0xC2, 0xC3, 0xB8, 0xCB, 0xC9,
                                           0x00, 0xCB, 0xC9, 0x00, 0xB7, 0xD1};
    EXPECT_EQ(a.Kinds(), expected);
    // Each record's Index must equal its position in the list, so no record is skipped or
    // reordered.
    for (int64_t i = 0; i < a.Stream->Headers().size(); ++i) {
        EXPECT_EQ(a.Stream->Headers()[i].Index, i);
    }
    EXPECT_EQ(a.Stream->Summary().FSequenceEndCount, 1);
    // The payload of a sequence-header record is exactly one TSequenceHeaderRecord.
    EXPECT_EQ(a.Stream->Headers()[0].Data.size(), sizeof(TSequenceHeaderRecord));
}

TEST(AnalysisDriver, ModesDecideWhatIsListedAndCached) {
    struct Case {
        int32_t Mode;
        std::vector<int32_t> Kinds;
        bool CacheLeft;
    };
    // Tree and rewrite-cache modes list every kind except slices, and only these two modes leave a
    // "<path>.vnf" cache file. Quick mode lists nothing, yet every mode still counts two pictures.
    const std::vector<int32_t> always = {0xB3, 0xC2, 0xC3, 0xB8, 0xCB, 0xC9, 0xCB, 0xC9, 0xB7, 0xD1};
    const Case cases[] = {
        {kQuickMode, {}, false},
        {kShowTreeMode, always, true},
        {kRewriteCacheMode, always, true},
        {kShowExtendedTreeMode,
         {0xB3, 0xC2, 0xC3, 0xB8, 0xCB, 0xC9, 0x00, 0xCB, 0xC9, 0x00, 0xB7, 0xD1},
         false},
        {kShowFirstGopMode, {0xB3, 0xC2, 0xC3, 0xB8, 0xCB, 0xC9, 0xCB, 0xC9, 0xD1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        TempDir dir;
        const std::string path = dir.File("s.m2v");
        TAnalysed a = Analyse(TwoPictureStream(), path, c.Mode);
        EXPECT_EQ(a.Kinds(), c.Kinds);
        EXPECT_EQ(std::filesystem::exists(path + ".vnf"), c.CacheLeft);
        EXPECT_DOUBLE_EQ(a.Stream->Summary().FPictureCount, 2.0);
    }
}

TEST(AnalysisDriver, FirstGopStopsAtTheSecondSequenceHeader) {
    TempDir dir;
    TAnalysed a = Analyse(GopsWithSequenceHeaders(3, 2, true), dir.File("s.m2v"), kShowFirstGopMode);
    // With a sequence header before every GOP, parsing stops when the second one is met. That
    // header is not listed, no sequence end is listed, and only one GOP is counted.
    const std::vector<int32_t> expected = {0xB3, 0xC2, 0xB8, 0xCB, 0xC9, 0xCB, 0xC9, 0xD1};
    EXPECT_EQ(a.Kinds(), expected);
    EXPECT_EQ(a.Stream->Summary().FGopCount, 1);

    // With one sequence header the first run of pictures is the whole stream.
    TAnalysed b = Analyse(GopsWithSequenceHeaders(3, 2, false), dir.File("t.m2v"), kShowFirstGopMode);
    // The stream does end with a sequence end, yet first-GOP mode counts none of it.
    EXPECT_EQ(b.Stream->Summary().FGopCount, 3);
    EXPECT_EQ(b.Stream->Summary().FSequenceEndCount, 0);
}

TEST(AnalysisDriver, FirstStartCodeIsParsedAsSequenceHeaderWhateverItIs) {
    TempDir dir;
    TStreamBuilder b;
    // The stream opens with a GOP start code and has no sequence header at all.
    b.Gop().Picture(1, 0).PictureCodingExtension().Slices(1, 1);
    TAnalysed a = Analyse(b, dir.File("s.m2v"), kShowExtendedTreeMode);
    ASSERT_FALSE(a.Kinds().empty());
    EXPECT_EQ(a.Kinds()[0], kind::SequenceHeader);
    // The record keeps the start code it actually read (0xB8) even though it is filed as a
    // sequence header.
    EXPECT_EQ(a.Stream->Headers()[0].As<TSequenceHeaderRecord>().StartCode, 0xB8u);
    EXPECT_EQ(a.Stream->Summary().FSequenceHeaderCount, 1);
}

// With 28 GOPs the yield hook fires after GOP 10, 19 and 28, three calls in all. Returning false
// lets parsing go on to the last GOP.
TEST(AnalysisDriver, YieldRunsAfterTheTenthGopAndThenEveryNinth) {
    TempDir dir;
    GopsWithSequenceHeaders(28, 1, false).WriteToFile(dir.File("s.m2v"));
    TM2VStream s(dir.File("s.m2v"));
    int yields = 0;
    THooks hooks;
    hooks.OnYield = [&yields] {
        ++yields;
        return false;
    };
    s.ParseStream(TAnalysisOptions{}, hooks);
    EXPECT_EQ(yields, 3);
    EXPECT_EQ(s.Summary().FGopCount, 28);
}

TEST(AnalysisDriver, AbortWithOneSequenceHeaderStopsAtTheNextGop) {
    TempDir dir;
    GopsWithSequenceHeaders(30, 2, false).WriteToFile(dir.File("s.m2v"));
    TM2VStream s(dir.File("s.m2v"));
    THooks hooks;
    hooks.OnYield = [] { return true; };
    // The hook aborts at its first call, after the tenth GOP. The outcome is Aborted, and the
    // summary's FAborted flag is set as well.
    EXPECT_EQ(s.ParseStream({TListing::Headers, TCacheUse::Off}, hooks), TAnalysisOutcome::Aborted);
    EXPECT_TRUE(s.Summary().FAborted);
    EXPECT_EQ(s.Summary().FGopCount, 10);
    // The stream's own sequence end is far away: nothing is counted or recorded for it.
    EXPECT_EQ(s.Summary().FSequenceEndCount, 0);
    // An aborted list still closes with a file-end record; the record before it is not a sequence
    // end.
    EXPECT_EQ(s.Headers().Kind(s.Headers().size() - 1), kind::FileEnd);
    EXPECT_NE(s.Headers().Kind(s.Headers().size() - 2), kind::SequenceEnd);
}

TEST(AnalysisDriver, AbortWithSequenceHeaderPerGopStopsAfterTheCurrentRun) {
    TempDir dir;
    GopsWithSequenceHeaders(30, 2, true).WriteToFile(dir.File("s.m2v"));
    TM2VStream s(dir.File("s.m2v"));
    THooks hooks;
    hooks.OnYield = [] { return true; };
    TAnalysisCache cache;
    EXPECT_EQ(s.ParseStream({TListing::Headers, TCacheUse::Use}, hooks, &cache), TAnalysisOutcome::Aborted);
    EXPECT_TRUE(s.Summary().FAborted);
    EXPECT_EQ(s.Summary().FGopCount, 10);
    // The repeated sequence header after the tenth GOP's run was parsed before the test.
    EXPECT_EQ(s.Summary().FSequenceHeaderCount, 11);
    EXPECT_EQ(s.Summary().FSequenceEndCount, 0);
    // The cache being built is dropped, never put in place; the list read so far stays in memory.
    EXPECT_FALSE(s.Headers().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("s.m2v.vnf")));
    // The temporary directory holds only the stream itself, so no half-written cache file is left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AnalysisDriver, StreamWithoutGopHeadersYieldsAndAbortsEvery256Pictures) {
    TempDir dir;
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension();
    // No GOP headers at all; temporal references wrap at 1024, though 1000 pictures never reach
    // the wrap.
    for (int p = 0; p < 1000; ++p) {
        b.Picture(p == 0 ? 1 : 2, static_cast<uint32_t>(p % 1024)).PictureCodingExtension().Slices(1, 1);
    }
    b.SequenceEnd();
    b.WriteToFile(dir.File("s.m2v"));

    TM2VStream whole(dir.File("s.m2v"));
    int yields = 0;
    THooks counting;
    counting.OnYield = [&yields] {
        ++yields;
        return false;
    };
    EXPECT_EQ(whole.ParseStream(TAnalysisOptions{}, counting), TAnalysisOutcome::Completed);
    // Without GOPs the yield is driven by pictures: once every 256 pictures, at 256, 512 and 768
    // out of 1000, three calls in all.
    EXPECT_EQ(yields, 3);
    EXPECT_DOUBLE_EQ(whole.Summary().FPictureCount, 1000.0);
    EXPECT_EQ(whole.Summary().FSequenceEndCount, 1);
    whole.CloseFile();  // the reader holds the file exclusively

    TM2VStream aborted(dir.File("s.m2v"));
    THooks stopping;
    stopping.OnYield = [] { return true; };
    aborted.ParseStream(TAnalysisOptions{}, stopping);
    EXPECT_TRUE(aborted.Summary().FAborted);
    // Aborting at the first yield leaves 255 pictures counted, one short of the 256 at which the
    // hook ran, and no sequence end.
    EXPECT_DOUBLE_EQ(aborted.Summary().FPictureCount, 255.0);
    EXPECT_EQ(aborted.Summary().FSequenceEndCount, 0);
}

TEST(AnalysisDriver, StreamWithoutSequenceEndEndsOnEndOfData) {
    TempDir dir;
    // Without a sequence end the end of the data closes the stream: 2 GOPs of 3 pictures give 6
    // pictures.
    TAnalysed a = Analyse(GopsWithSequenceHeaders(2, 3, true, false), dir.File("s.m2v"), kQuickMode);
    EXPECT_EQ(a.Stream->Summary().FSequenceEndCount, 0);
    EXPECT_EQ(a.Stream->Summary().FGopCount, 2);
    EXPECT_DOUBLE_EQ(a.Stream->Summary().FPictureCount, 6.0);
}

TEST(AnalysisDriver, TwoSequencesCountTwoSequenceEnds) {
    TempDir dir;
    TStreamBuilder b = GopsWithSequenceHeaders(2, 2, true);
    // Appends a whole second sequence byte by byte, giving two sequence ends and three GOPs.
    for (uint8_t byte : GopsWithSequenceHeaders(1, 2, true).Bytes()) {
        b.PutBits(byte, 8);
    }
    TAnalysed a = Analyse(b, dir.File("s.m2v"), kShowExtendedTreeMode);
    EXPECT_EQ(a.Stream->Summary().FSequenceEndCount, 2);
    EXPECT_EQ(a.Stream->Summary().FGopCount, 3);
    std::vector<int32_t> ends;
    for (int64_t i = 0; i < a.Stream->Headers().size(); ++i) {
        if (a.Stream->Headers().Kind(i) == kind::SequenceEnd) {
            // Each sequence-end record's payload is its ordinal among sequence ends, so the two
            // records read 1 and 2.
            ends.push_back(a.Stream->Headers()[i].As<int32_t>());
        }
    }
    EXPECT_EQ(ends, (std::vector<int32_t>{1, 2}));
}

TEST(AnalysisDriver, BadInputNeverCrashesOrHangs) {
    TempDir dir;
    std::vector<std::vector<uint8_t>> inputs;
    // The inputs are 5000 zero bytes, a bare start-code prefix, and a user-data start code with
    // almost no payload. Then come 20 pseudo-random blocks, and cuts of a valid stream every 7
    // bytes.
    inputs.push_back(std::vector<uint8_t>(5000, 0));
    inputs.push_back({0x00, 0x00, 0x01});
    inputs.push_back({0x00, 0x00, 0x01, 0xB2, 0x00, 0x00});
    uint32_t seed = 12345;
    for (int n = 0; n < 20; ++n) {
        std::vector<uint8_t> bytes(3000);
        for (uint8_t& byte : bytes) {
            // A fixed-seed linear congruential generator makes every run feed the same bytes.
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(seed >> 16);
            // Plenty of start codes so the parsers see many kinds of header.
            if ((seed >> 8) % 23 == 0) {
                byte = 1;
            } else if ((seed >> 8) % 3 == 0) {
                byte = 0;
            }
        }
        inputs.push_back(bytes);
    }
    const std::vector<uint8_t> full = TwoPictureStream().Bytes();
    for (size_t cut = 1; cut < full.size(); cut += 7) {
        inputs.emplace_back(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        for (int32_t mode : {kShowExtendedTreeMode, kShowTreeMode}) {
            const std::string path =
                dir.File("bad" + std::to_string(i) + "_" + std::to_string(mode) + ".m2v");
            WriteFileBytes(path, inputs[i]);
            TAnalysed a = AnalyseFile(path, mode);
            // Whatever the input, the list holds at least one record, so the parser always reaches
            // the end of the data.
            EXPECT_GE(a.Stream->Headers().size(), 1);
        }
    }
}

}  // namespace
}  // namespace velmora::test
