// The summary lines of the window, in window order: their captions before the first run and their texts
// after a run. The window and the command line both show these.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct TStreamSummary;

// The summary lines, in window order.
enum class TSummaryItem {
    Resolution,
    DropType,
    StartTime,
    EndTime,
    EncodeType,
    Size,
    AspectRatio,
    BitRate,
    BitRateType,
    Line21Switch1,
    Line21Switch2,
    PullDown,
    FrameRate,
    PictureCount,
    PullDownPictureCount,
    Duration,
    SequenceEndCount,
    MaxGopPictures,
    NumberOfPictures,
    FrameCount,
    FieldCount,
};

struct TSummaryLabel {
    TSummaryItem Item;
    std::string Text;
};

// Every line with its caption before the first run.
std::vector<TSummaryLabel> SummaryCaptions();

// The lines after a run, in the order the window fills them. A line whose Text is empty (std::nullopt)
// keeps the text it had ("Pull Down Picture Count" when no frame was displayed).
struct TSummaryText {
    TSummaryItem Item;
    std::optional<std::string> Text;
};
std::vector<TSummaryText> SummaryTexts(const TStreamSummary& Summary);

}  // namespace velmora
