// The summary lines: their captions before the first run and their texts after a run.
#include "present/summary.h"

#include <cmath>

#include "analysis/stream_summary.h"
#include "text/rounding.h"
#include "text/time_code.h"
#include "text/value_tables.h"

namespace velmora {

// The entries follow the order of TSummaryItem, so an item's value indexes this vector;
// SummaryLines relies on that.
std::vector<TSummaryLabel> SummaryCaptions() {
    return {
        {TSummaryItem::Resolution, "Resolution:"},
        {TSummaryItem::DropType, "Drop Type:"},
        {TSummaryItem::StartTime, "Data Start Time:"},
        {TSummaryItem::EndTime, "Data End Time :"},
        {TSummaryItem::EncodeType, "Encode Type: "},
        {TSummaryItem::Size, "Size: "},
        {TSummaryItem::AspectRatio, "Aspect Ratio: "},
        {TSummaryItem::BitRate, "Bite rate:"},
        {TSummaryItem::BitRateType, "Bitrate Type: "},
        {TSummaryItem::Line21Switch1, "Line21 Switch1: "},
        {TSummaryItem::Line21Switch2, "Line21 Switch2:"},
        {TSummaryItem::PullDown, "Is PullDown: "},
        {TSummaryItem::FrameRate, "Frame Rate: "},
        {TSummaryItem::PictureCount, "Picture Count: "},
        {TSummaryItem::PullDownPictureCount, "Pull Down Picture Count:"},
        {TSummaryItem::Duration, "Duration Time   :"},
        {TSummaryItem::SequenceEndCount, "Sequence End Count:"},
        {TSummaryItem::MaxGopPictures, "Max number of pictures in GOP:"},
        {TSummaryItem::NumberOfPictures, "Number of pictures:"},
        {TSummaryItem::FrameCount, "Number of frames: "},
        {TSummaryItem::FieldCount, "Number of fields:"},
    };
}

std::vector<TSummaryText> SummaryTexts(const TStreamSummary& s) {
    // The rate is rounded half-even to a whole number, as PictureFactsAt does, so a rate such as
    // 29.97 is counted as 30 frames per second.
    const double fps =
        static_cast<double>(RoundHalfEven(FrameRateValue(static_cast<uint32_t>(s.FFrameRateCode))));
    const int32_t d = static_cast<int32_t>(s.FDisplayedFrames);
    // Time arithmetic divides by the rate: without a positive rate there is no duration to show.
    const bool timed = fps > 0;
    // These stay "unknown" when the rate gives no usable divisor.
    std::string endText = "unknown";
    std::string durationText = "unknown";
    if (timed) {
        // The duration counts the displayed frames; the end is start plus duration minus one
        // frame, the time code of the last frame. E.g. at 25 fps, start 00:00:10.00 and 50 frames
        // give a duration of 2 s and an end of 11 s 24 frames.
        const TTimeCode duration = FramesToTimeCode(d, fps);
        TTimeCode end = AddTimeCodes(s.FStartTimeCode, duration, fps);
        DecTimeCode(end, fps);
        endText = TimeCodeToText(end, fps);
        durationText = TimeCodeToText(duration, fps);
    }
    std::string aspect = "Aspect Ratio: " + AspectRatioText(static_cast<uint32_t>(s.FAspectRatio));
    // The pan-scan note is appended to whatever text the aspect table returns.
    if (s.FPanScan) {
        aspect += " (Pan-scan)";
    }
    // Built in TSummaryItem order, so the index cast below finds the right element.
    std::vector<TSummaryText> texts = {
        {TSummaryItem::Resolution, fps == 25 ? "Resolution: PAL" : "Resolution: NTSC"},
        {TSummaryItem::DropType, s.FDropFrame ? "Drop Type: Drop frame" : "Drop Type: Non-drop frame"},
        {TSummaryItem::StartTime, "Data Start Time: " + TimeCodeToText(s.FStartTimeCode, fps)},
        {TSummaryItem::EndTime, "Data End Time : " + endText},
        {TSummaryItem::EncodeType, "Encode Type: MPEG " + std::to_string(s.FMpegVersion)},
        {TSummaryItem::Size, "Size: " + std::to_string(s.FWidth) + " x " + std::to_string(s.FHeight)},
        {TSummaryItem::AspectRatio, aspect},
        {TSummaryItem::BitRate, "Bit rate: " + std::to_string(s.FBitRate)},
        {TSummaryItem::BitRateType, s.FVariableBitRate ? "Bitrate Type: Variable" : "Bitrate Type: Constant"},
        {TSummaryItem::Line21Switch1, "Line21 Switch1: " + YesNoText(s.FLine21Switch1)},
        {TSummaryItem::Line21Switch2, "Line21 Switch2: " + YesNoText(s.FLine21Switch2)},
        {TSummaryItem::PullDown, "Is PullDown: " + YesNoText(s.FPullDown)},
        {TSummaryItem::FrameRate, "Frame Rate: " + FrameRateText(static_cast<uint32_t>(s.FFrameRateCode))},
        {TSummaryItem::PictureCount, "Picture Count: " + RoundToText(s.FPictureCount)},
        {TSummaryItem::PullDownPictureCount, std::nullopt},
        {TSummaryItem::Duration, "Duration Time   : " + durationText},
        {TSummaryItem::SequenceEndCount, "Sequence End Count: " + std::to_string(s.FSequenceEndCount)},
        {TSummaryItem::MaxGopPictures, "Max number of pictures in GOP: " + std::to_string(s.FMaxGopPictures)},
        {TSummaryItem::NumberOfPictures, "Number of pictures: " + RoundToText(s.FPictureCount)},
        {TSummaryItem::FrameCount, "Number of frames: " + std::to_string(s.FFrameCount)},
        {TSummaryItem::FieldCount, "Number of fields: " + std::to_string(s.FFieldCount)},
    };
    // With a count of zero or less the entry stays std::nullopt.
    if (s.FDisplayedFrames > 0) {
        texts[static_cast<size_t>(TSummaryItem::PullDownPictureCount)].Text =
            "Pull Down Picture Count: " + std::to_string(s.FDisplayedFrames);
    }
    return texts;
}

}  // namespace velmora
