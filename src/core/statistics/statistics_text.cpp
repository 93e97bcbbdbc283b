/*
 * Renders the statistics as readable text and supplies the picture-structure and frame-rate texts
 * that the CSV and JSON forms share. StatisticsText writes lines of "Name: value" through a local
 * lambda, skipping or replacing lines whose data is absent. It then lists the time-code jumps and
 * ends with a histogram of GOP lengths scaled to a width of 40 marks.
 */
#include "statistics/statistics_text.h"

#include <algorithm>
#include <cstdio>

#include "text/rounding.h"

namespace velmora {

namespace {

constexpr int kHistogramWidth = 40;

std::string Number(double Value, int Decimals) {
    char text[64];
    // The precision comes from Decimals: Number(2.5, 3) gives "2.500".
    std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
    return text;
}

std::string BitRate(double BitsPerSecond) {
    return std::to_string(RoundHalfEven(BitsPerSecond)) + " bit/s";
}

}  // namespace

std::string PictureStructureName(uint32_t Structure) {
    switch (Structure) {
        case 1:
            return "top field";
        case 2:
            return "bottom field";
        case 3:
            return "frame";
        default:
            return "reserved";
    }
}

std::string FrameRateFraction(const TFrameRate& Rate) {
    if (!Rate.Valid()) {
        return "unknown";
    }
    // A whole rate prints as its numerator alone: 25/1 gives "25", while 30000/1001 stays a
    // fraction.
    return Rate.Denominator == 1 ? std::to_string(Rate.Numerator)
                                 : std::to_string(Rate.Numerator) + "/" + std::to_string(Rate.Denominator);
}

std::string StatisticsText(const TStreamStatistics& Statistics) {
    const TStatisticsSummary& s = Statistics.Summary;
    std::string out;
    const auto line = [&out](const std::string& Name, const std::string& Value) {
        out += Name + ": " + Value + "\n";
    };
    line("Pictures", std::to_string(s.Pictures) + " (I " + std::to_string(s.TypeCount[0]) + ", P " +
                         std::to_string(s.TypeCount[1]) + ", B " + std::to_string(s.TypeCount[2]) + ")");
    line("GOPs", std::to_string(s.Gops));
    line("Display time", Number(s.Duration, 3) + " s at " + FrameRateFraction(s.FrameRate) + " frames/s");
    // Optional lines are skipped when their data is missing: no sequence header, no per-second
    // bits, or no peak GOP (PeakGop below 0).
    if (s.SequenceSeen) {
        line("Sequence header", "bit_rate " + BitRate(static_cast<double>(s.SequenceBitRate)) +
                                    ", vbv_buffer_size " + std::to_string(s.VbvBufferSize) + " bits (MPEG-" +
                                    (s.Mpeg2 ? "2" : "1") + ")");
    }
    if (!Statistics.SecondBits.empty()) {
        line("Bit rate per second", "min " + BitRate(static_cast<double>(s.MinSecondBits)) + ", mean " +
                                        BitRate(s.MeanBitRate) + ", max " +
                                        BitRate(static_cast<double>(s.MaxSecondBits)));
    }
    if (s.PeakGop >= 0) {
        line("Peak GOP bit rate", BitRate(s.PeakGopBitRate) + " (GOP " + std::to_string(s.PeakGop + 1) + ")");
    }
    static constexpr const char* kTypes[] = {"I", "P", "B"};
    std::string sizes;
    for (int slot = 0; slot < 3; ++slot) {
        // Types with no pictures are left out of the list; with none at all, the line reads "no
        // pictures".
        if (s.TypeCount[slot] > 0) {
            sizes += (sizes.empty() ? "" : ", ") + std::string(kTypes[slot]) + " " +
                     std::to_string(RoundHalfEven(s.MeanTypeSize[slot])) + " bytes";
        }
    }
    line("Mean picture size", sizes.empty() ? "no pictures" : sizes);
    // A FirstCaptionPicture below 0 means no picture carried captions; otherwise both ends are
    // shown from 1.
    line("Line-21 captions", s.FirstCaptionPicture < 0
                                 ? std::string("none")
                                 : "pictures " + std::to_string(s.FirstCaptionPicture + 1) + " to " +
                                       std::to_string(s.LastCaptionPicture + 1));
    line("Time-code discontinuities", std::to_string(s.TimeCodeJumps.size()));
    for (const TTimeCodeJump& jump : s.TimeCodeJumps) {
        out += "  GOP " + std::to_string(jump.Gop + 1) + ": " + GopTimeCodeText(jump.Found) + ", expected " +
               GopTimeCodeText(jump.Expected) + "\n";
    }
    // Without GOP lengths there is no GOP length line and no histogram.
    if (s.GopLengths.empty()) {
        return out;
    }
    line("GOP length", "min " + std::to_string(s.MinGopLength) + ", mean " + Number(s.MeanGopLength, 2) +
                           ", max " + std::to_string(s.MaxGopLength));
    // most is the largest count, whose bar gets the full 40 marks; with most 50, a count of 25
    // gets 25 * 40 / 50 = 20 marks and a count of 1 rounds down to 0.
    int64_t most = 0;
    for (const auto& [length, count] : s.GopLengths) {
        most = std::max(most, count);
    }
    // Labels are padded to the digits of the longest length: with a MaxGopLength of 15 the width
    // is 2, and length 9 reads "   9 | ".
    const int width = static_cast<int>(std::to_string(s.MaxGopLength).size());
    for (const auto& [length, count] : s.GopLengths) {
        // Every length seen gets at least one mark, however rare.
        const int64_t marks = std::max<int64_t>(1, count * kHistogramWidth / most);
        char label[32];
        std::snprintf(label, sizeof label, "  %*d | ", width, length);
        out += label + std::string(static_cast<size_t>(marks), '#') + " " + std::to_string(count) + "\n";
    }
    return out;
}

}  // namespace velmora
