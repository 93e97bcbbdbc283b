// The summary labels: captions, texts in window order, time codes and the rate edge cases.
#include "present/summary.h"

#include <gtest/gtest.h>

#include "settings/processing_mode.h"
#include "support/analyser_run.h"

namespace velmora::test {
namespace {

// Keeps only the items, in the order SummaryTexts returned them.
std::vector<TSummaryItem> Items(const std::vector<TSummaryText>& texts) {
    std::vector<TSummaryItem> items;
    for (const TSummaryText& t : texts) {
        items.push_back(t.Item);
    }
    return items;
}

// Returns the text of the first entry for the item. "<kept>" marks an entry without text and
// "<missing>" an item absent from the list, so the two cases compare differently.
std::string TextOf(const std::vector<TSummaryText>& texts, TSummaryItem item) {
    for (const TSummaryText& t : texts) {
        if (t.Item == item) {
            return t.Text.value_or("<kept>");
        }
    }
    return "<missing>";
}

TEST(Summary, CaptionsAndTextsCoverTheSameLinesInWindowOrder) {
    const std::vector<TSummaryLabel> captions = SummaryCaptions();
    std::vector<TSummaryItem> order;
    // Every item from the first value through FieldCount, which the loop includes, is expected
    // once, in enum order.
    for (int item = 0; item <= static_cast<int>(TSummaryItem::FieldCount); ++item) {
        order.push_back(static_cast<TSummaryItem>(item));
    }
    ASSERT_EQ(captions.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(captions[i].Item, order[i]);
    }
    EXPECT_EQ(captions[7].Text, "Bite rate:");
    TempDir dir;
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension().Gop().Picture(1, 0).PictureCodingExtension().Slices(1, 1);
    // A stream of one picture with one slice is enough for the texts to cover every item.
    TAnalysed a = Analyse(b, dir.File("s.m2v"), kQuickMode);
    EXPECT_EQ(Items(SummaryTexts(a.Stream->Summary())), order);
}

TEST(Summary, PalSampleTexts) {
    TempDir dir;
    TStreamBuilder b;
    TSequenceDisplayExtensionFields de;
    de.display_horizontal_size = 540;
    b.SequenceHeader().SequenceExtension().SequenceDisplayExtension(de);
    TGopHeaderFields g;
    g.time_code_hours = 1;
    g.time_code_pictures = 20;
    b.Gop(g);
    // Forty pictures follow the single GOP, each with its own coding extension and one slice. The
    // GOP's time code starts at hour 1, picture 20.
    for (uint32_t p = 0; p < 40; ++p) {
        b.Picture(1, p).PictureCodingExtension().Slices(1, 1);
    }
    TAnalysed a = Analyse(b, dir.File("s.m2v"), kQuickMode);
    const std::vector<TSummaryText> t = SummaryTexts(a.Stream->Summary());
    EXPECT_EQ(TextOf(t, TSummaryItem::Resolution), "Resolution: PAL");
    EXPECT_EQ(TextOf(t, TSummaryItem::DropType), "Drop Type: Non-drop frame");
    // The time code is shown as hours:minutes:seconds.pictures, followed by the rate.
    EXPECT_EQ(TextOf(t, TSummaryItem::StartTime), "Data Start Time: 01:00:00.20 (25 fps)");
    // 40 frames from 01:00:00.20: the last one is shown at 01:00:02.09.
    EXPECT_EQ(TextOf(t, TSummaryItem::EndTime), "Data End Time : 01:00:02.09 (25 fps)");
    EXPECT_EQ(TextOf(t, TSummaryItem::EncodeType), "Encode Type: MPEG 2");
    EXPECT_EQ(TextOf(t, TSummaryItem::Size), "Size: 720 x 576");
    EXPECT_EQ(TextOf(t, TSummaryItem::AspectRatio), "Aspect Ratio: 4 : 3 (Pan-scan)");
    EXPECT_EQ(TextOf(t, TSummaryItem::BitRate), "Bit rate: 6000000");
    EXPECT_EQ(TextOf(t, TSummaryItem::BitRateType), "Bitrate Type: Variable");
    EXPECT_EQ(TextOf(t, TSummaryItem::Line21Switch1), "Line21 Switch1: No");
    EXPECT_EQ(TextOf(t, TSummaryItem::PullDown), "Is PullDown: No");
    EXPECT_EQ(TextOf(t, TSummaryItem::FrameRate), "Frame Rate: 25");
    EXPECT_EQ(TextOf(t, TSummaryItem::PictureCount), "Picture Count: 40");
    EXPECT_EQ(TextOf(t, TSummaryItem::PullDownPictureCount), "Pull Down Picture Count: 40");
    // 40 frames at 25 per second are 1 second and 15 frames.
    EXPECT_EQ(TextOf(t, TSummaryItem::Duration), "Duration Time   : 00:00:01.15 (25 fps)");
    EXPECT_EQ(TextOf(t, TSummaryItem::SequenceEndCount), "Sequence End Count: 0");
    EXPECT_EQ(TextOf(t, TSummaryItem::MaxGopPictures), "Max number of pictures in GOP: 40");
    EXPECT_EQ(TextOf(t, TSummaryItem::NumberOfPictures), "Number of pictures: 40");
    EXPECT_EQ(TextOf(t, TSummaryItem::FrameCount), "Number of frames: 40");
    // Two fields per frame, so 40 frames give 80.
    EXPECT_EQ(TextOf(t, TSummaryItem::FieldCount), "Number of fields: 80");
}

// In MPEG-2, frame_rate_code 1, 4 and 6 are 23.976, 29.97 and 50 frames per second. Rounded to 24,
// 30 and 50, 30 frames last 1 s 6 frames, exactly 1 s, and 30 frames short of a second.
TEST(Summary, RatesRoundToWholeFramesPerSecond) {
    struct Case {
        uint32_t Code;
        std::string Resolution, Duration;
    };
    // 30 frames at each rate; the rate is rounded before any time arithmetic.
    const Case cases[] = {
        {1, "Resolution: NTSC", "Duration Time   : 00:00:01.06 (30 fps)"},
        {4, "Resolution: NTSC", "Duration Time   : 00:00:01.00 (30 fps)"},
        {6, "Resolution: NTSC", "Duration Time   : 00:00:00.30 (30 fps)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        TempDir dir;
        TStreamBuilder b;
        TSequenceHeaderFields sh;
        sh.frame_rate_code = c.Code;
        b.SequenceHeader(sh).SequenceExtension().Gop();
        for (uint32_t p = 0; p < 30; ++p) {
            b.Picture(1, p).PictureCodingExtension().Slices(1, 1);
        }
        TAnalysed a = Analyse(b, dir.File("s.m2v"), kQuickMode);
        const std::vector<TSummaryText> t = SummaryTexts(a.Stream->Summary());
        EXPECT_EQ(TextOf(t, TSummaryItem::Resolution), c.Resolution);
        EXPECT_EQ(TextOf(t, TSummaryItem::Duration), c.Duration);
    }
}

// Codes 0, 9 and 15 lie outside the MPEG-2 table of frame rates, and the duration and end time
// become "unknown" for them.
TEST(Summary, NonPositiveRateShowsNoDurationAndNoDisplayedFramesKeepsTheLabel) {
    for (uint32_t code : {0u, 9u, 15u}) {
        SCOPED_TRACE(code);
        TempDir dir;
        TStreamBuilder b;
        TSequenceHeaderFields sh;
        sh.frame_rate_code = code;
        b.SequenceHeader(sh).SequenceExtension().Gop().Picture(1, 0).PictureCodingExtension().Slices(1, 1);
        TAnalysed a = Analyse(b, dir.File("s.m2v"), kShowTreeMode);
        const std::vector<TSummaryText> t = SummaryTexts(a.Stream->Summary());
        EXPECT_EQ(TextOf(t, TSummaryItem::Duration), "Duration Time   : unknown");
        EXPECT_EQ(TextOf(t, TSummaryItem::EndTime), "Data End Time : unknown");
        // rfind at position 0 returning 0 is a prefix test: only the time part of the start text
        // is checked.
        EXPECT_EQ(TextOf(t, TSummaryItem::StartTime).rfind("Data Start Time: 00:00:00.00 (", 0), 0u);
    }
    TempDir dir;
    TStreamBuilder empty;
    // A stream holding only a sequence header has no pictures, and the pull-down count's entry
    // then carries no text.
    empty.SequenceHeader();
    TAnalysed a = Analyse(empty, dir.File("e.m2v"), kQuickMode);
    EXPECT_EQ(TextOf(SummaryTexts(a.Stream->Summary()), TSummaryItem::PullDownPictureCount), "<kept>");
}

}  // namespace
}  // namespace velmora::test
