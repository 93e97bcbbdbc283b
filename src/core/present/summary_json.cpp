// The summary of an analysis as JSON: the analyser's values under stable keys.
#include "present/summary_json.h"

#include "analysis/stream_summary.h"
#include "present/summary.h"
#include "text/value_tables.h"

namespace velmora {

// Pairs each text of SummaryTexts with its caption: a line with a text is taken as is, one left as
// std::nullopt falls back to the caption at its item's index, which works because both lists are
// in TSummaryItem order.
std::vector<std::string> SummaryLines(const TStreamSummary& Summary) {
    const std::vector<TSummaryLabel> captions = SummaryCaptions();
    std::vector<std::string> lines;
    for (const TSummaryText& text : SummaryTexts(Summary)) {
        if (text.Text) {
            lines.push_back(*text.Text);
            continue;
        }
        // E.g. with no displayed frames the pull-down line reads "Pull Down Picture Count:".
        lines.push_back(captions[static_cast<size_t>(text.Item)].Text);
    }
    return lines;
}

nlohmann::json SummaryJson(const TStreamSummary& s, std::span<const TDataBlock> ForeignBlocks,
                           int64_t HeaderCount, const std::string& File, const std::string& Mode,
                           const std::vector<std::string>& Messages) {
    // Always an array, possibly empty, so consumers can rely on the key's type.
    nlohmann::json foreign = nlohmann::json::array();
    for (const TDataBlock& block : ForeignBlocks) {
        foreign.push_back({{"position", block.Position}, {"length", block.Length}});
    }
    const TTimeCode& tc = s.FStartTimeCode;
    // frame_rate is the table value before any rounding, unlike the whole-number rate the summary
    // texts use; start_time_code is an array of hours, minutes, seconds and frames.
    nlohmann::json info = {
        {"format_version", kSummaryJsonFormatVersion},
        {"file", File},
        {"mode", Mode},
        {"aborted", s.FAborted},
        {"width", s.FWidth},
        {"height", s.FHeight},
        {"aspect_ratio_code", s.FAspectRatio},
        {"aspect_ratio", AspectRatioText(static_cast<uint32_t>(s.FAspectRatio))},
        {"pan_scan", s.FPanScan},
        {"frame_rate_code", s.FFrameRateCode},
        {"frame_rate", FrameRateValue(static_cast<uint32_t>(s.FFrameRateCode))},
        {"bit_rate", s.FBitRate},
        {"variable_bit_rate", s.FVariableBitRate},
        {"mpeg_version", s.FMpegVersion},
        {"line21_switch1", s.FLine21Switch1},
        {"line21_switch2", s.FLine21Switch2},
        {"picture_count", s.FPictureCount},
        {"displayed_frames", s.FDisplayedFrames},
        {"frame_count", s.FFrameCount},
        {"field_count", s.FFieldCount},
        {"pulldown", s.FPullDown},
        {"max_gop_pictures", s.FMaxGopPictures},
        {"gop_count", s.FGopCount},
        {"sequence_header_count", s.FSequenceHeaderCount},
        {"sequence_end_count", s.FSequenceEndCount},
        {"drop_frame", s.FDropFrame},
        {"start_time_code", {tc.Hours, tc.Minutes, tc.Seconds, tc.Frames}},
        {"foreign_data", foreign},
        {"header_count", HeaderCount},
        {"messages", Messages},
        {"labels", SummaryLines(s)},
    };
    // A list cut short says how long it is.
    if (s.FUnformattedCount > static_cast<int64_t>(ForeignBlocks.size())) {
        // Present only when the analyser counted more foreign blocks than it kept: e.g. 1500
        // counted and 1000 kept gives foreign_data_count 1500 beside a 1000-element array.
        info["foreign_data_count"] = s.FUnformattedCount;
    }
    return info;
}

}  // namespace velmora
