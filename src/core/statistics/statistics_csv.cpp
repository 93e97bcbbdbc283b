/*
 * Renders one of the three per-item lists of the statistics as CSV text. StatisticsCsv picks the
 * list, writes its header line and then one row per item, with each row built by Join from fields
 * that Flag, Seconds and the shared text helpers turn into strings. Pictures and GOPs are numbered
 * from 1 and seconds from 0.
 */
#include "statistics/statistics_csv.h"

#include <cstdio>

#include "statistics/statistics_text.h"
#include "text/rounding.h"

namespace velmora {

namespace {

// Fields are joined with commas and no quoting, so none may hold a comma or a quote; {"1", "I"}
// gives "1,I\n".
std::string Join(std::initializer_list<std::string> Fields) {
    std::string row;
    for (const std::string& field : Fields) {
        row += (row.empty() ? "" : ",") + field;
    }
    return row + "\n";
}

std::string Flag(bool Value) {
    return Value ? "1" : "0";
}

std::string Seconds(double Value) {
    char text[64];
    // Always six decimals: 0.04 gives "0.040000".
    std::snprintf(text, sizeof text, "%.6f", Value);
    return text;
}

}  // namespace

std::string StatisticsCsv(const TStreamStatistics& Statistics, EStatisticsList List) {
    using std::to_string;
    std::string out;
    switch (List) {
        case EStatisticsList::Pictures:
            out =
                "index,display_index,type,offset,size,structure,top_field_first,repeat_first_field,"
                "progressive_frame,fields,captions\n";
            for (size_t i = 0; i < Statistics.Pictures.size(); ++i) {
                const TPictureStatistic& p = Statistics.Pictures[i];
                // The row index is i + 1, and Offset is cast out of its 48-bit field so it is
                // written as a plain signed integer.
                out +=
                    Join({to_string(i + 1), to_string(p.DisplayIndex),
                          std::string(1, PictureTypeLetter(p.CodingType)),
                          to_string(static_cast<int64_t>(p.Offset)), to_string(p.Size),
                          PictureStructureName(p.Structure), Flag(p.TopFieldFirst), Flag(p.RepeatFirstField),
                          Flag(p.ProgressiveFrame), to_string(p.FieldsShown), Flag(p.Captions)});
            }
            break;
        case EStatisticsList::Gops:
            out =
                "index,offset,size,first_picture,pictures,i_pictures,p_pictures,b_pictures,closed,broken_"
                "link,"
                "time_code,time_code_follows,fields,duration,bit_rate\n";
            for (size_t i = 0; i < Statistics.Gops.size(); ++i) {
                const TGopStatistic& g = Statistics.Gops[i];
                // FirstPicture is a 0-based coded index, shown from 1 to match the index column of
                // the picture rows; a GOP without a header gets an empty time code field.
                out +=
                    Join({to_string(i + 1), to_string(g.Offset), to_string(g.Size),
                          to_string(g.FirstPicture + 1), to_string(g.Pictures), to_string(g.IPictures),
                          to_string(g.PPictures), to_string(g.BPictures), Flag(g.Closed), Flag(g.BrokenLink),
                          g.HasHeader ? GopTimeCodeText(g.TimeCode) : "", Flag(g.TimeCodeFollows),
                          to_string(g.Fields), Seconds(g.Duration), to_string(RoundHalfEven(g.BitRate))});
            }
            break;
        case EStatisticsList::Seconds:
            out = "second,bit_rate\n";
            for (size_t i = 0; i < Statistics.SecondBits.size(); ++i) {
                // Seconds keep their 0-based index, so row i holds the bits of display time from i
                // to i + 1 seconds.
                out += Join({to_string(i), to_string(Statistics.SecondBits[i])});
            }
            break;
    }
    // A List outside the three cases leaves out empty.
    return out;
}

}  // namespace velmora
