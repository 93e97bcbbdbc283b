// The bit-rate statistics on built streams of known sizes, fed by the reference walk of their start
// codes: picture and GOP sizes, fields and display times, seconds, time codes and captions.
#include "statistics/statistics_collector.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "support/picture_events.h"
#include "support/stream_builder.h"

namespace velmora::test {
namespace {

// Sets only the temporal reference and the picture coding type; every other header field keeps the
// default of TPictureHeaderFields.
TPictureHeaderFields Header(uint32_t TemporalReference, uint32_t Type) {
    TPictureHeaderFields header;
    header.temporal_reference = TemporalReference;
    header.picture_coding_type = Type;
    return header;
}

// Runs the reference start-code walk over the built bytes into a collector that keeps per-picture
// records, so the tests can index stats.Pictures. It checks that the walk left the collector
// finished before Take hands over the result.
TStreamStatistics Collect(const TStreamBuilder& Builder) {
    TStatisticsCollector collector(true);
    WalkStartCodes(Builder.Bytes(), collector);
    EXPECT_TRUE(collector.Finished());
    return collector.Take();
}

// What a case's builder wrote: each picture's offset, size and fields shown, and where each GOP begins.
struct TLaidOut {
    // Every picture and GOP offset below is a byte position in this builder's output.
    TStreamBuilder Builder;
    TFrameRate Rate;
    // Byte position of each picture's start code, in coded order.
    std::vector<int64_t> PictureOffsets;
    // Bytes from the picture start code to the next picture's start, less any padding packet
    // written inside the picture.
    std::vector<int64_t> PictureSizes;
    // Fields each picture is expected to show: 2 for a frame, 1 for a field picture, 3 for a frame
    // that repeats its first field.
    std::vector<int32_t> Fields;
    // Where each GOP's stretch starts: before any sequence header that leads into it, so those
    // headers count toward the GOP.
    std::vector<int64_t> GopOffsets;
};

// Adds one coded picture and notes its stretch; Foreign bytes of padding stand before its slices.
void AddPicture(TLaidOut& s, uint32_t Type, uint32_t TemporalReference,
                const TPictureCodingExtensionFields* Coding, int32_t Fields, uint16_t Foreign = 0,
                int SliceBytes = 40) {
    // The offset is read before and after each write, so the sizes recorded here stay right
    // whatever lengths the builder's headers take.
    TStreamBuilder& b = s.Builder;
    const int64_t start = b.Offset();
    b.Picture(Header(TemporalReference, Type));
    if (Coding != nullptr) {
        b.PictureCodingExtension(*Coding);
    }
    // The padding packet's length is measured as an offset difference, so its own packet header is
    // subtracted too, not just the Foreign payload bytes.
    int64_t foreign = 0;
    if (Foreign > 0) {
        const int64_t before = b.Offset();
        b.PaddingPacket(Foreign);
        foreign = b.Offset() - before;
    }
    // The picture's index is added to the slice length, so no two pictures of a case have the same
    // size and a size credited to the wrong picture fails the check. For example, the fifth
    // picture (index 4) gets 44-byte slices with the default of 40.
    b.Slices(1, 3, SliceBytes + static_cast<int>(s.PictureOffsets.size()));
    s.PictureOffsets.push_back(start);
    // Padding inside a picture counts toward no picture, so the expected size leaves it out even
    // though it lies within the picture's stretch.
    s.PictureSizes.push_back(b.Offset() - start - foreign);
    s.Fields.push_back(Fields);
}

TLaidOut FramePicturesWithForeignData() {
    TLaidOut s;
    s.Rate = {25, 1};
    const TPictureCodingExtensionFields frame;
    for (int gop = 0; gop < 2; ++gop) {
        // Recorded before the sequence header, so the repeated sequence header and extension
        // belong to the GOP's size.
        s.GopOffsets.push_back(s.Builder.Offset());
        s.Builder.SequenceHeader().SequenceExtension().Gop();
        s.Builder.PackHeader();  // foreign data between GOP header and picture: the GOP's, no picture's
        AddPicture(s, 1, 2, &frame, 2);
        AddPicture(s, 3, 0, &frame, 2, gop == 0 ? 30 : 0);
        AddPicture(s, 3, 1, &frame, 2);
        AddPicture(s, 2, 5, &frame, 2, 7);
    }
    s.Builder.SequenceEnd();
    return s;
}

TLaidOut FieldPictures() {
    TLaidOut s;
    s.Rate = {25, 1};
    TPictureCodingExtensionFields top;
    top.picture_structure = 1;
    TPictureCodingExtensionFields bottom;
    bottom.picture_structure = 2;
    s.GopOffsets.push_back(s.Builder.Offset());
    s.Builder.SequenceHeader().SequenceExtension().Gop();
    for (uint32_t frame = 0; frame < 3; ++frame) {
        AddPicture(s, frame == 0 ? 1 : 2, frame, &top, 1);
        AddPicture(s, frame == 0 ? 1 : 2, frame, &bottom, 1);
    }
    return s;
}

// Soft 3:2 pulldown over eight progressive frames at the rate for frame rate code 4. Even frames
// repeat their first field and show 3 fields, odd ones show 2, so the eight frames show 20 fields.
TLaidOut SoftPulldown() {
    TLaidOut s;
    s.Rate = {30000, 1001};
    TSequenceHeaderFields sequence;
    sequence.frame_rate_code = 4;
    s.GopOffsets.push_back(s.Builder.Offset());
    s.Builder.SequenceHeader(sequence).SequenceExtension().Gop();
    for (uint32_t n = 0; n < 8; ++n) {
        TPictureCodingExtensionFields coding;
        coding.progressive_frame = 1;
        // The top-first pattern 1, 0, 0, 1 keeps field parity continuous. Frame 0 starts on top
        // and shows 3 fields, so frame 1 starts on bottom. Frame 1 shows 2, so frame 2 starts on
        // bottom again. Frame 2 shows 3, so frame 3 starts on top.
        coding.top_field_first = n % 4 == 0 || n % 4 == 3;
        coding.repeat_first_field = n % 2 == 0;
        AddPicture(s, n == 0 ? 1 : 2, n, &coding, coding.repeat_first_field ? 3 : 2);
    }
    return s;
}

// No GOP headers: each stretch from one I picture to the next is a GOP, beginning at the sequence
// header directly before it when there is one.
TLaidOut NoGopHeaders() {
    TLaidOut s;
    s.Rate = {25, 1};
    const TPictureCodingExtensionFields frame;
    // Each GOP that a sequence header leads into starts at that header.
    s.GopOffsets.push_back(s.Builder.Offset());
    s.Builder.SequenceHeader().SequenceExtension();
    AddPicture(s, 1, 0, &frame, 2);
    AddPicture(s, 2, 1, &frame, 2);
    s.GopOffsets.push_back(s.Builder.Offset());
    s.Builder.SequenceHeader().SequenceExtension();
    AddPicture(s, 1, 2, &frame, 2);
    AddPicture(s, 2, 3, &frame, 2);
    s.GopOffsets.push_back(s.Builder.Offset());
    AddPicture(s, 1, 4, &frame, 2);
    return s;
}

// An MPEG-1 stream has no sequence or picture coding extension, so each picture is a frame showing
// 2 fields. The second GOP repeats only the GOP header, and temporal references start again at 0.
TLaidOut Mpeg1() {
    TLaidOut s;
    s.Rate = {24000, 1001};
    TSequenceHeaderFields sequence;
    sequence.frame_rate_code = 1;
    s.GopOffsets.push_back(s.Builder.Offset());
    s.Builder.SequenceHeader(sequence).Gop();
    AddPicture(s, 1, 0, nullptr, 2);
    AddPicture(s, 2, 1, nullptr, 2);
    // No sequence header is repeated here, so the second GOP starts at its GOP header.
    s.GopOffsets.push_back(s.Builder.Offset());
    s.Builder.Gop();
    AddPicture(s, 1, 0, nullptr, 2);
    return s;
}

// Name becomes the suffix of the test's name; Make builds the stream and its expected layout.
struct TLayoutCase {
    const char* Name;
    TLaidOut (*Make)();
};

class StatisticsLayouts : public testing::TestWithParam<TLayoutCase> {};

TEST_P(StatisticsLayouts, FollowTheDefinitions) {
    const TLaidOut s = GetParam().Make();
    const TStreamStatistics stats = Collect(s.Builder);
    // Serves as the end of the last GOP, so trailing codes such as a sequence end count toward it.
    const int64_t fileSize = static_cast<int64_t>(s.Builder.Bytes().size());

    // Asserted rather than expected, so the loop below can index both lists.
    ASSERT_EQ(stats.Pictures.size(), s.PictureOffsets.size());
    std::vector<int64_t> secondBits;
    int64_t fieldsBefore = 0;
    for (size_t i = 0; i < stats.Pictures.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const TPictureStatistic& p = stats.Pictures[i];
        EXPECT_EQ(static_cast<int64_t>(p.Offset), s.PictureOffsets[i]);
        EXPECT_EQ(int64_t{p.Size}, s.PictureSizes[i]);
        EXPECT_EQ(static_cast<int32_t>(p.FieldsShown), s.Fields[i]);
        // Display time: the fields before it over twice the rate, in whole seconds.
        const int64_t second = fieldsBefore * s.Rate.Denominator / (2 * s.Rate.Numerator);
        // Grows to the picture's second only, so seconds are added as pictures reach them and none
        // are added after the last picture.
        if (static_cast<int64_t>(secondBits.size()) <= second) {
            secondBits.resize(static_cast<size_t>(second) + 1);
        }
        // Each picture's bits go to the second its display starts in, even if its display runs
        // past that second's end.
        secondBits[static_cast<size_t>(second)] += 8 * s.PictureSizes[i];
        fieldsBefore += s.Fields[i];
    }
    EXPECT_EQ(stats.SecondBits, secondBits);

    ASSERT_EQ(stats.Gops.size(), s.GopOffsets.size());
    for (size_t g = 0; g < stats.Gops.size(); ++g) {
        SCOPED_TRACE("GOP " + std::to_string(g));
        // A GOP runs to the next GOP's start, or to the end of the file for the last one.
        const int64_t end = g + 1 < s.GopOffsets.size() ? s.GopOffsets[g + 1] : fileSize;
        EXPECT_EQ(stats.Gops[g].Offset, s.GopOffsets[g]);
        EXPECT_EQ(stats.Gops[g].Size, end - s.GopOffsets[g]);
        // Duration is the fields shown divided by the field rate. In FramePicturesWithForeignData,
        // a GOP of 4 frames shows 8 fields, and 8 * 1 / 50 gives 0.16 s.
        const double duration = static_cast<double>(stats.Gops[g].Fields * s.Rate.Denominator) /
                                static_cast<double>(2 * s.Rate.Numerator);
        EXPECT_DOUBLE_EQ(stats.Gops[g].Duration, duration);
        EXPECT_DOUBLE_EQ(stats.Gops[g].BitRate, 8.0 * static_cast<double>(stats.Gops[g].Size) / duration);
    }
    EXPECT_EQ(stats.Summary.FrameRate, s.Rate);
    // Adds only picture bytes, so headers outside pictures and padding packets are left out of the
    // total.
    EXPECT_EQ(stats.Summary.PictureBytes,
              std::accumulate(s.PictureSizes.begin(), s.PictureSizes.end(), int64_t{0}));
}

// The lambda names each instance after its case, so a failure names its layout.
INSTANTIATE_TEST_SUITE_P(
    Streams, StatisticsLayouts,
    testing::Values(TLayoutCase{"FramePicturesWithForeignData", FramePicturesWithForeignData},
                    TLayoutCase{"FieldPictures", FieldPictures}, TLayoutCase{"SoftPulldown", SoftPulldown},
                    TLayoutCase{"NoGopHeaders", NoGopHeaders}, TLayoutCase{"Mpeg1", Mpeg1}),
    [](const testing::TestParamInfo<TLayoutCase>& info) { return std::string(info.param.Name); });

TEST(StatisticsCollector, FieldPairsCountAsOneFrameInDisplayIndexesAndDoNotSplitGopsWithoutHeaders) {
    TLaidOut s;
    TPictureCodingExtensionFields top;
    top.picture_structure = 1;
    TPictureCodingExtensionFields bottom;
    bottom.picture_structure = 2;
    s.Builder.SequenceHeader().SequenceExtension();
    for (uint32_t frame = 0; frame < 2; ++frame) {
        AddPicture(s, 1, frame, &top, 1);  // an I/I field pair is one frame, not two GOPs
        AddPicture(s, 1, frame, &bottom, 1);
    }
    const TStreamStatistics stats = Collect(s.Builder);
    ASSERT_EQ(stats.Gops.size(), 2u);
    EXPECT_EQ(stats.Gops[0].Pictures, 2);
    EXPECT_EQ(stats.Gops[1].Pictures, 2);
}

TEST(StatisticsCollector, DisplayIndexesCountFramesBeforeTheGopPlusTheTemporalReference) {
    TStreamBuilder b;
    TPictureCodingExtensionFields top;
    top.picture_structure = 1;
    TPictureCodingExtensionFields bottom;
    bottom.picture_structure = 2;
    b.SequenceHeader().SequenceExtension().Gop();
    b.CodedPicture(Header(0, 1), top)
        .CodedPicture(Header(0, 1), bottom)
        .CodedPicture(Header(1, 2), top)
        .CodedPicture(Header(1, 2), bottom);
    b.Gop().CodedPicture(Header(1, 1)).CodedPicture(Header(0, 3));
    const TStreamStatistics stats = Collect(b);
    std::vector<int32_t> display;
    for (const TPictureStatistic& p : stats.Pictures) {
        display.push_back(p.DisplayIndex);
    }
    EXPECT_EQ(display, (std::vector<int32_t>{0, 0, 1, 1, 3, 2}));
}

TEST(StatisticsCollector, SecondsFallOnExactRatesAndTheSummaryLeavesOutAShortLastSecond) {
    // 29.97 frames/s: picture 30 is shown at 60 x 1001 / 60000 = 1.001 s, in second 1; at 30 frames/s
    // it would open second 1 exactly, and 31 pictures would be 30 in second 0.
    TStreamBuilder b;
    TSequenceHeaderFields sequence;
    sequence.frame_rate_code = 4;
    b.SequenceHeader(sequence).SequenceExtension().Gop();
    for (uint32_t n = 0; n < 31; ++n) {
        b.CodedPicture(Header(n, n == 0 ? 1u : 2u));
    }
    const TStreamStatistics stats = Collect(b);
    // Picture 30 alone opens second 1, so there are exactly two seconds.
    ASSERT_EQ(stats.SecondBits.size(), 2u);
    int64_t firstSecond = 0;
    for (size_t i = 0; i < 30; ++i) {
        firstSecond += 8 * int64_t{stats.Pictures[i].Size};
    }
    EXPECT_EQ(stats.SecondBits[0], firstSecond);
    EXPECT_EQ(stats.SecondBits[1], 8 * int64_t{stats.Pictures[30].Size});
    // 31 pictures last 1.0343 s: the second second is cut short and is neither minimum nor maximum.
    EXPECT_EQ(stats.Summary.MinSecondBits, firstSecond);
    EXPECT_EQ(stats.Summary.MaxSecondBits, firstSecond);
    // 31 frames show 62 fields, and each field lasts 1001 / 60000 s.
    EXPECT_DOUBLE_EQ(stats.Summary.Duration, 62.0 * 1001 / 60000);
}

// After the rate change, 59999 fields add 59999 * 1001 / 60000, just under 1001 s, to the first
// second, so the whole seconds are 1001. One more field makes exactly 1002, which holds only if
// the count is kept exact.
TEST(DisplayClock, StaysExactOverARateChange) {
    TDisplayClock clock;
    clock.SetRate(ExactFrameRate(3));  // 25: 50 fields are one second
    clock.Advance(50);
    clock.SetRate(ExactFrameRate(4));  // 29.97: 60,000 fields are 1,001 seconds
    clock.Advance(59999);
    EXPECT_EQ(clock.WholeSeconds(), 1001);
    clock.Advance(1);
    EXPECT_EQ(clock.WholeSeconds(), 1002);
    EXPECT_EQ(ExactFrameRate(1), (TFrameRate{24000, 1001}));
    EXPECT_EQ(ExactFrameRate(8, 1, 1), (TFrameRate{60, 1}));
    EXPECT_EQ(ExactFrameRate(7, 0, 1), (TFrameRate{30000, 1001}));
    // Frame rate code 9 yields a rate that reports itself invalid.
    EXPECT_FALSE(ExactFrameRate(9).Valid());
}

TEST(StatisticsCollector, TimeCodesThatDoNotFollowAreListed) {
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension();
    const auto gop = [&b](uint32_t Seconds, uint32_t Pictures, int Count) {
        TGopHeaderFields fields;
        fields.time_code_seconds = Seconds;
        fields.time_code_pictures = Pictures;
        b.Gop(fields);
        for (int n = 0; n < Count; ++n) {
            b.CodedPicture(Header(static_cast<uint32_t>(n), n == 0 ? 1u : 2u));
        }
    };
    gop(0, 0, 12);
    gop(0, 12, 14);  // follows: 12 pictures later
    gop(1, 1, 12);   // follows: 14 pictures after 0:12 at 25 frames/s
    gop(5, 0, 12);   // a jump: 1:13 was due
    const TStreamStatistics stats = Collect(b);
    ASSERT_EQ(stats.Summary.TimeCodeJumps.size(), 1u);
    const TTimeCodeJump& jump = stats.Summary.TimeCodeJumps[0];
    // GOPs are counted from zero, so 3 is the fourth GOP.
    EXPECT_EQ(jump.Gop, 3);
    EXPECT_EQ(GopTimeCodeText(jump.Expected), "00:00:01:13");
    EXPECT_EQ(GopTimeCodeText(jump.Found), "00:00:05:00");
    EXPECT_FALSE(stats.Gops[3].TimeCodeFollows);
    EXPECT_TRUE(stats.Gops[2].TimeCodeFollows);
}

TEST(StatisticsCollector, CaptionsBelongToThePictureAfterTheirGopHeader) {
    // DVD caption user data: "CC", 01 F8, the attribute byte, then 0xFF field markers.
    const std::vector<uint8_t> captions = {0x43, 0x43, 0x01, 0xF8, 0x8A, 0xFF, 0x80, 0x80, 0xFE, 0x80, 0x80};
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension();
    // Four GOPs of two pictures each. Only the user data after the headers of GOPs 1 and 2 holds
    // captions.
    for (int g = 0; g < 4; ++g) {
        b.Gop();
        if (g == 1 || g == 2) {
            b.UserData(captions);
        } else {
            b.UserData("no captions here");
        }
        b.CodedPicture(Header(0, 1)).CodedPicture(Header(1, 2));
    }
    const TStreamStatistics stats = Collect(b);
    // Picture indexes count from zero: picture 2 is the first picture of GOP 1 and picture 4 the
    // first of GOP 2.
    EXPECT_EQ(stats.Summary.FirstCaptionPicture, 2);
    EXPECT_EQ(stats.Summary.LastCaptionPicture, 4);
    // Captions go only to the picture right after their GOP header; the next picture gets none.
    EXPECT_EQ(stats.Pictures[2].Captions, 1u);
    EXPECT_EQ(stats.Pictures[3].Captions, 0u);
}

TEST(StatisticsCollector, SummarisesGopLengthsPeaksAndMeanPictureSizes) {
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension();
    // GOP lengths are 4, 7, 4 and 2, for 17 pictures in all.
    const char* gops[] = {"IBBP", "IBBPBBP", "IBBP", "IP"};
    for (const char* types : gops) {
        b.Gop();
        for (const char* t = types; *t != '\0'; ++t) {
            const uint32_t type = *t == 'I' ? 1 : *t == 'P' ? 2 : 3;
            // Each picture's temporal reference is its position in the GOP.
            b.Picture(type, static_cast<uint32_t>(t - types)).PictureCodingExtension();
            b.Slices(1, 2, type == 1 ? 300 : type == 2 ? 100 : 20);
        }
    }
    // The collector is built without per-picture records; the summary and GOP list are still
    // filled in.
    TStatisticsCollector collector(false);
    WalkStartCodes(b.Bytes(), collector);
    const TStreamStatistics stats = collector.Take();
    EXPECT_TRUE(stats.Pictures.empty());  // not asked for
    const TStatisticsSummary& s = stats.Summary;
    EXPECT_EQ(s.Pictures, 17);
    EXPECT_EQ(s.MinGopLength, 2);
    EXPECT_EQ(s.MaxGopLength, 7);
    EXPECT_DOUBLE_EQ(s.MeanGopLength, 17.0 / 4);
    EXPECT_EQ(s.GopLengths, (std::map<int32_t, int64_t>{{2, 1}, {4, 2}, {7, 1}}));
    EXPECT_EQ(s.TypeCount[0], 4);
    // P pictures number 1 + 2 + 1 + 1 = 5, and B pictures 2 + 4 + 2 = 8.
    EXPECT_EQ(s.TypeCount[1], 5);
    EXPECT_EQ(s.TypeCount[2], 8);
    // Each picture's size is its header (8 bytes for I, 9 for P and B), coding extension (9) and two
    // slices of 4 + N bytes.
    EXPECT_DOUBLE_EQ(s.MeanTypeSize[0], 8 + 9 + 2 * 304);
    EXPECT_DOUBLE_EQ(s.MeanTypeSize[1], 9 + 9 + 2 * 104);
    EXPECT_DOUBLE_EQ(s.MeanTypeSize[2], 9 + 9 + 2 * 24);
    // Finds the first GOP with the highest bit rate; the strict comparison keeps the earliest one
    // on a tie.
    int64_t peak = 0;
    for (size_t g = 0; g < stats.Gops.size(); ++g) {
        if (stats.Gops[g].BitRate > stats.Gops[static_cast<size_t>(peak)].BitRate) {
            peak = static_cast<int64_t>(g);
        }
    }
    EXPECT_EQ(s.PeakGop, peak);
    // The sequence header's bit rate counts in units of 400 bit/s, and its VBV buffer size in
    // units of 16384 bits.
    EXPECT_EQ(s.SequenceBitRate, 15000 * 400);
    EXPECT_EQ(s.VbvBufferSize, 112 * 16384);
    // Set because the sequence header is followed by a sequence extension.
    EXPECT_TRUE(s.Mpeg2);
}

}  // namespace
}  // namespace velmora::test
