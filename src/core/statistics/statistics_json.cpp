/*
 * Builds the JSON form of the statistics: a format version, the picture, GOP and second lists when
 * they qualify, and a summary object. StatisticsJson decides which lists go in and fills each one
 * through PictureJson or GopJson, while SummaryJson gathers the summary. Every picture and GOP
 * index, including those inside the summary, is shifted to count from 1, while seconds count from
 * 0.
 */
#include "statistics/statistics_json.h"

#include <string>

#include "statistics/statistics_text.h"
#include "text/rounding.h"

namespace velmora {

namespace {

// The 1-bit fields are compared with 1 so that they come out as JSON true or false rather than as
// numbers.
nlohmann::json PictureJson(const TPictureStatistic& Picture, size_t Index) {
    return {
        {"index", Index + 1},
        {"display_index", Picture.DisplayIndex},
        {"type", std::string(1, PictureTypeLetter(Picture.CodingType))},
        {"offset", static_cast<int64_t>(Picture.Offset)},
        {"size", Picture.Size},
        {"structure", PictureStructureName(Picture.Structure)},
        {"top_field_first", Picture.TopFieldFirst == 1},
        {"repeat_first_field", Picture.RepeatFirstField == 1},
        {"progressive_frame", Picture.ProgressiveFrame == 1},
        {"fields", Picture.FieldsShown},
        {"captions", Picture.Captions == 1},
    };
}

// A GOP without a header gets a null time_code, where the CSV has an empty field.
nlohmann::json GopJson(const TGopStatistic& Gop, size_t Index) {
    return {
        {"index", Index + 1},
        {"offset", Gop.Offset},
        {"size", Gop.Size},
        {"first_picture", Gop.FirstPicture + 1},
        {"pictures", Gop.Pictures},
        {"i_pictures", Gop.IPictures},
        {"p_pictures", Gop.PPictures},
        {"b_pictures", Gop.BPictures},
        {"closed", Gop.Closed},
        {"broken_link", Gop.BrokenLink},
        {"time_code", Gop.HasHeader ? nlohmann::json(GopTimeCodeText(Gop.TimeCode)) : nlohmann::json()},
        {"time_code_follows", Gop.TimeCodeFollows},
        {"fields", Gop.Fields},
        {"duration", Gop.Duration},
        {"bit_rate", RoundHalfEven(Gop.BitRate)},
    };
}

nlohmann::json SummaryJson(const TStreamStatistics& Statistics) {
    const TStatisticsSummary& s = Statistics.Summary;
    nlohmann::json histogram = nlohmann::json::array();
    // GopLengths is a std::map, so the histogram array runs from the shortest length up.
    for (const auto& [length, count] : s.GopLengths) {
        histogram.push_back({{"length", length}, {"gops", count}});
    }
    nlohmann::json jumps = nlohmann::json::array();
    for (const TTimeCodeJump& jump : s.TimeCodeJumps) {
        jumps.push_back({{"gop", jump.Gop + 1},
                         {"expected", GopTimeCodeText(jump.Expected)},
                         {"found", GopTimeCodeText(jump.Found)}});
    }
    static constexpr const char* kTypes[] = {"I", "P", "B"};
    nlohmann::json types = nlohmann::json::object();
    // Slots 0, 1 and 2 of TypeCount and MeanTypeSize hold I, P and B.
    for (int slot = 0; slot < 3; ++slot) {
        types[kTypes[slot]] = {{"pictures", s.TypeCount[slot]}, {"mean_size", s.MeanTypeSize[slot]}};
    }
    // A negative index means none and becomes null; otherwise it is shown from 1, so a PeakGop of
    // 0 gives 1.
    const auto picture = [](int64_t Index) {
        return Index < 0 ? nlohmann::json() : nlohmann::json(Index + 1);
    };
    nlohmann::json summary = {
        {"pictures", s.Pictures},
        {"gops", s.Gops},
        {"duration", s.Duration},
        {"frame_rate",
         s.FrameRate.Valid() ? nlohmann::json(FrameRateFraction(s.FrameRate)) : nlohmann::json()},
        {"gop_length", {{"min", s.MinGopLength}, {"mean", s.MeanGopLength}, {"max", s.MaxGopLength}}},
        {"gop_length_histogram", histogram},
        {"bit_rate_per_second",
         {{"min", s.MinSecondBits}, {"mean", RoundHalfEven(s.MeanBitRate)}, {"max", s.MaxSecondBits}}},
        {"peak_gop_bit_rate", RoundHalfEven(s.PeakGopBitRate)},
        {"peak_gop", picture(s.PeakGop)},
        {"picture_types", types},
        {"first_caption_picture", picture(s.FirstCaptionPicture)},
        {"last_caption_picture", picture(s.LastCaptionPicture)},
        {"time_code_discontinuities", jumps},
    };
    // The sequence object is left out entirely when no sequence header was seen, rather than given
    // zeros.
    if (s.SequenceSeen) {
        summary["sequence"] = {{"mpeg_version", s.Mpeg2 ? 2 : 1},
                               {"bit_rate", s.SequenceBitRate},
                               {"vbv_buffer_size", s.VbvBufferSize}};
    }
    return summary;
}

}  // namespace

nlohmann::json StatisticsJson(const TStreamStatistics& Statistics, const TStatisticsLists& Asked) {
    nlohmann::json out = {{"format_version", kStatisticsJsonFormatVersion}};
    // With a limit of 100, a list of 100 items comes without asking and one of 101 only when
    // asked; pictures also need HasPictures, since they may not have been collected.
    if (Statistics.HasPictures && (Asked.Pictures || Statistics.Pictures.size() <= kSmallStatisticsList)) {
        // The reference points into out, so each push_back fills the array held there.
        nlohmann::json& pictures = out["pictures"] = nlohmann::json::array();
        for (size_t i = 0; i < Statistics.Pictures.size(); ++i) {
            pictures.push_back(PictureJson(Statistics.Pictures[i], i));
        }
    }
    // An empty list passes the size test, so the gops key then appears as an empty array.
    if (Asked.Gops || Statistics.Gops.size() <= kSmallStatisticsList) {
        nlohmann::json& gops = out["gops"] = nlohmann::json::array();
        for (size_t i = 0; i < Statistics.Gops.size(); ++i) {
            gops.push_back(GopJson(Statistics.Gops[i], i));
        }
    }
    if (Asked.Seconds || Statistics.SecondBits.size() <= kSmallStatisticsList) {
        nlohmann::json& seconds = out["seconds"] = nlohmann::json::array();
        for (size_t i = 0; i < Statistics.SecondBits.size(); ++i) {
            seconds.push_back({{"second", i}, {"bit_rate", Statistics.SecondBits[i]}});
        }
    }
    out["summary"] = SummaryJson(Statistics);
    return out;
}

}  // namespace velmora
