// Picture statistics: MPEG-2 and MPEG-1 counting, field pictures, GOP maximum, the pulldown pattern
// table and the finalisation.
#include <gtest/gtest.h>

#include "analysis/picture_counter.h"
#include "settings/processing_mode.h"
#include "support/analyser_run.h"

namespace velmora::test {
namespace {

// One picture's type and coding-extension flags. Structure defaults to 3, used here for frame
// pictures; FieldPicturesCountHalves uses 1 and 2 for its two field pictures.
struct TPic {
    uint32_t Type;
    uint32_t TopFieldFirst;
    uint32_t RepeatFirstField;
    uint32_t Structure = 3;
};

// Builds one sequence header with the given frame rate code, its extension and one GOP. The
// pictures follow with temporal references 0, 1, 2 and so on, in stream order.
TStreamBuilder Mpeg2Stream(uint32_t FrameRateCode, const std::vector<TPic>& Pictures) {
    TStreamBuilder b;
    TSequenceHeaderFields sh;
    sh.frame_rate_code = FrameRateCode;
    b.SequenceHeader(sh).SequenceExtension().Gop();
    uint32_t tr = 0;
    for (const TPic& p : Pictures) {
        TPictureCodingExtensionFields e;
        e.top_field_first = p.TopFieldFirst;
        e.repeat_first_field = p.RepeatFirstField;
        e.picture_structure = p.Structure;
        b.Picture(p.Type, tr++).PictureCodingExtension(e).Slices(1, 1);
    }
    return b;
}

// At rate code 3, the 25 frames/s rate, 100 frame pictures without repeated fields give two fields
// each. Displayed frames and frame count both equal the picture count.
TEST(AnalysisStatistics, FramePicturesAt25) {
    TempDir dir;
    TAnalysed a =
        Analyse(Mpeg2Stream(3, std::vector<TPic>(100, TPic{1, 1, 0})), dir.File("s.m2v"), kQuickMode);
    const TM2VStream& s = *a.Stream;
    EXPECT_DOUBLE_EQ(s.Summary().FPictureCount, 100);
    EXPECT_EQ(s.Summary().FFieldCount, 200);
    EXPECT_EQ(s.Summary().FDisplayedFrames, 100);
    EXPECT_EQ(s.Summary().FFrameCount, 100);
    EXPECT_FALSE(s.Summary().FPullDown);
}

// Repeating the first field adds one field: 3 + 2 + 3 + 2 = 10 fields, so 5 displayed frames from
// 4 pictures at rate code 4. The same pictures at rate code 3 show 4 frames, the picture count,
// with no pulldown.
TEST(AnalysisStatistics, RepeatFirstFieldAt2997MakesPulldown) {
    const std::vector<TPic> pics = {{1, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}};
    TempDir dir;
    TAnalysed a = Analyse(Mpeg2Stream(4, pics), dir.File("a.m2v"), kQuickMode);
    EXPECT_EQ(a.Stream->Summary().FFieldCount, 10);
    EXPECT_EQ(a.Stream->Summary().FDisplayedFrames, 5);
    EXPECT_TRUE(a.Stream->Summary().FPullDown);
    EXPECT_EQ(a.Stream->Summary().FFrameCount, 5);
    EXPECT_DOUBLE_EQ(a.Stream->Summary().FPictureCount, 4);

    TAnalysed pal = Analyse(Mpeg2Stream(3, pics), dir.File("b.m2v"), kQuickMode);
    EXPECT_EQ(pal.Stream->Summary().FDisplayedFrames, 4);
    EXPECT_FALSE(pal.Stream->Summary().FPullDown);
}

// Two field pictures make one picture of two fields. The second stream has 25 single field
// pictures at rate code 4. That is 25 fields and 12 displayed frames, 25 div 2. The picture count
// and the GOP maximum both come out as 13, not 12.5.
TEST(AnalysisStatistics, FieldPicturesCountHalves) {
    TempDir dir;
    TAnalysed two =
        Analyse(Mpeg2Stream(3, {{1, 1, 0, 1}, {1, 1, 0, 2}}), dir.File("a.m2v"), kShowExtendedTreeMode);
    EXPECT_EQ(two.Stream->Summary().FFieldCount, 2);
    EXPECT_DOUBLE_EQ(two.Stream->Summary().FPictureCount, 1);

    TAnalysed odd =
        Analyse(Mpeg2Stream(4, std::vector<TPic>(25, TPic{1, 1, 0, 1})), dir.File("b.m2v"), kQuickMode);
    EXPECT_EQ(odd.Stream->Summary().FFieldCount, 25);
    EXPECT_EQ(odd.Stream->Summary().FDisplayedFrames, 12);
    EXPECT_FALSE(odd.Stream->Summary().FPullDown);
    EXPECT_EQ(odd.Stream->Summary().FFrameCount, 12);
    EXPECT_DOUBLE_EQ(odd.Stream->Summary().FPictureCount, 13);
    EXPECT_EQ(odd.Stream->Summary().FMaxGopPictures, 13);
}

// Three GOPs of 12, 15 and 7 pictures. The maximum must be the middle one, neither the first nor
// the last GOP.
TEST(AnalysisStatistics, LargestGop) {
    TempDir dir;
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension();
    for (int size : {12, 15, 7}) {
        b.Gop();
        for (int p = 0; p < size; ++p) {
            b.Picture(p == 0 ? 1 : 2, static_cast<uint32_t>(p)).PictureCodingExtension().Slices(1, 1);
        }
    }
    TAnalysed a = Analyse(b, dir.File("s.m2v"), kQuickMode);
    EXPECT_EQ(a.Stream->Summary().FMaxGopPictures, 15);
}

// The frames shown after three frame pictures at 29.97 frames per second, with these types and field
// flags, oldest first. A field picture goes before them when their fields are even in number, so that
// the half field the pattern decides on shows in the count.
struct TFrameCount {
    // Fields counted by the counter after FinishStatistics.
    int64_t Fields = 0;
    // Displayed frames after FinishStatistics.
    int64_t Frames = 0;
};
// Drives TPictureCounter directly, without a stream. It calls StartRun, then PictureHeader and
// CodingExtension(structure, tff, rff) for each picture, then FinishStatistics, and reads the
// results back from summary.
TFrameCount FramesAfter(const std::array<int, 3>& types, const std::array<int, 3>& tff,
                        const std::array<int, 3>& rff) {
    TStreamSummary summary;
    summary.FFrameRateCode = 4;
    TPictureCounter counter(summary);
    counter.StartRun();
    // Three frame pictures give 6 fields plus one per repeat flag. When that sum is even, a
    // leading field picture adds one field so the total is odd. For example, rff 0,0,0 gives 6 + 1
    // = 7 fields, and rff 0,1,0 gives 7 with no extra picture.
    if ((rff[0] + rff[1] + rff[2]) % 2 == 0) {
        counter.PictureHeader(1);
        counter.CodingExtension(1, 0, 0);
    }
    for (size_t i = 0; i < 3; ++i) {
        counter.PictureHeader(types[i]);
        counter.CodingExtension(3, tff[i], rff[i]);
    }
    counter.FinishStatistics();
    return {summary.FFieldCount, summary.FDisplayedFrames};
}

// Each case lists three pictures and the expected A, checked as displayed frames = (fields + A)
// div 2. In case 1, rff 0,1,0 gives 7 fields, and A = 1 yields 4 frames instead of 3.
TEST(AnalysisStatistics, PulldownPatternTableLastMatchDecides) {
    constexpr int P = 2, B = 3, I = 1;
    struct Case {
        std::array<int, 3> T, F, R;
        int A;
    };
    // Oldest picture first: T2 T1 T0, F2 F1 F0, R2 R1 R0.
    const Case cases[] = {
        {{I, B, I}, {0, 1, 0}, {0, 1, 0}, 1},  // 1
        {{I, P, I}, {0, 1, 0}, {0, 1, 0}, 0},  // 2
        {{I, B, I}, {0, 0, 0}, {0, 0, 1}, 1},  // 3 beats the R0 default
        {{I, P, I}, {0, 1, 0}, {0, 0, 1}, 1},  // 4
        {{I, I, P}, {0, 0, 0}, {0, 1, 0}, 0},  // 5
        {{I, B, B}, {0, 1, 1}, {0, 0, 0}, 1},  // 6
        {{I, B, P}, {0, 1, 1}, {0, 1, 1}, 0},  // 7 after 1
        {{P, B, B}, {0, 1, 0}, {1, 1, 0}, 0},  // 1 and 8 match; 8 is last
        {{I, B, P}, {0, 1, 0}, {0, 1, 1}, 0},  // 9
        {{I, P, P}, {0, 0, 0}, {0, 0, 1}, 0},  // 10
        {{I, P, P}, {0, 0, 1}, {0, 1, 0}, 1},  // 11 after 5
        {{I, P, P}, {0, 1, 1}, {0, 0, 1}, 0},  // 12 after 4
        {{I, I, I}, {0, 0, 0}, {0, 0, 1}, 1},  // no pattern: R0
        {{I, I, I}, {0, 0, 0}, {0, 0, 0}, 0},  // no pattern: R0
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const TFrameCount count = FramesAfter(cases[i].T, cases[i].F, cases[i].R);
        // The field count must be odd: with an even count, A = 0 and A = 1 give the same quotient,
        // and the case would prove nothing.
        ASSERT_EQ(count.Fields % 2, 1);
        EXPECT_EQ(count.Frames, (count.Fields + cases[i].A) / 2);
    }
}

// Builds a stream with no sequence extension and no picture coding extensions, which the analysis
// must read as MPEG-1. Each picture is given as a type and an explicit temporal reference.
TStreamBuilder Mpeg1Stream(const std::vector<std::pair<uint32_t, uint32_t>>& TypeAndReference) {
    TStreamBuilder b;
    TSequenceHeaderFields sh;
    sh.frame_rate_code = 5;
    b.SequenceHeader(sh).Gop();
    for (const auto& [type, tr] : TypeAndReference) {
        b.Picture(type, tr).Slices(1, 1);
    }
    return b;
}

// Each case pairs (type, temporal reference) pictures with the expected picture and field counts.
// Every picture adds two fields, but only some raise the picture count. For example, three
// pictures all at reference 0 give 6 fields and a count of 1.
TEST(AnalysisStatistics, Mpeg1CountsByDisplayIndex) {
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> Pictures;
        double PictureCount;
        int64_t FieldCount;
    };
    const Case cases[] = {
        {{{1, 2}, {2, 0}, {3, 1}, {2, 5}, {3, 3}, {3, 4}}, 6, 12},
        {{{1, 0}, {1, 0}}, 2, 4},                           // one repeat is counted after all
        {{{1, 0}, {1, 0}, {1, 0}}, 1, 6},                   // two or more are not
        {{{1, 0}, {4, 1}, {4, 2}}, 1, 6},                   // type 4 adds fields only
        {{{1, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 2}}, 5, 10},  // marked before, near a marked index: counted
        {{{1, 0}, {2, 1}, {3, 0}}, 2, 6},                   // marked before, nothing marked below: not
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        TempDir dir;
        TAnalysed a = Analyse(Mpeg1Stream(cases[i].Pictures), dir.File("s.m2v"), kQuickMode);
        EXPECT_EQ(a.Stream->Summary().FMpegVersion, 1);
        EXPECT_DOUBLE_EQ(a.Stream->Summary().FPictureCount, cases[i].PictureCount);
        EXPECT_EQ(a.Stream->Summary().FFieldCount, cases[i].FieldCount);
    }
}

// With no GOP header, the whole run of 5 pictures counts as one GOP for the maximum. The start
// time code stays default and no GOP is counted.
TEST(AnalysisStatistics, StreamWithoutGopHeaders) {
    TempDir dir;
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension();
    for (uint32_t p = 0; p < 5; ++p) {
        b.Picture(1, p).PictureCodingExtension().Slices(1, 1);
    }
    TAnalysed a = Analyse(b, dir.File("s.m2v"), kQuickMode);
    EXPECT_EQ(a.Stream->Summary().FMaxGopPictures, 5);
    EXPECT_EQ(a.Stream->Summary().FStartTimeCode, TTimeCode{});
    EXPECT_EQ(a.Stream->Summary().FGopCount, 0);
}

// The first GOP sets drop frame and the second clears it, yet the flag must stay set. The start
// time must come from the first GOP (hours 1), not the later one (hours 5).
TEST(AnalysisStatistics, StreamWideFlagsAndStartTime) {
    TempDir dir;
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension();
    TGopHeaderFields g;
    g.drop_frame_flag = 1;
    g.time_code_hours = 1;
    g.time_code_minutes = 2;
    g.time_code_seconds = 3;
    g.time_code_pictures = 4;
    b.Gop(g).Picture(1, 0).PictureCodingExtension().Slices(1, 1);
    g.drop_frame_flag = 0;
    g.time_code_hours = 5;
    b.Gop(g).Picture(1, 0).PictureCodingExtension().Slices(1, 1);
    TAnalysed a = Analyse(b, dir.File("s.m2v"), kQuickMode);
    EXPECT_TRUE(a.Stream->Summary().FDropFrame);
    EXPECT_TRUE(a.Stream->Summary().FVariableBitRate);
    EXPECT_EQ(a.Stream->Summary().FStartTimeCode, (TTimeCode{1, 2, 3, 4}));
}

}  // namespace
}  // namespace velmora::test
