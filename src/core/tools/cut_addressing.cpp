/*
 * Locates cut points by GOP and by picture number in a header list. ListGops turns the list into
 * GOP entries in stream order, and the three GOP lookups take that vector rather than the list.
 * PictureNumberOf counts on the header list itself.
 */
#include "tools/cut_addressing.h"

#include "analysis/header_kinds.h"
#include "analysis/records.h"
#include "tools/picture_entries.h"

namespace velmora {

std::vector<TGopEntry> ListGops(const THeaderList& Headers) {
    std::vector<TGopEntry> gops;
    int64_t header = -1;
    for (int64_t i = 0; i < Headers.size(); ++i) {
        if (Headers.Kind(i) == kind::GopHeader) {
            header = i;
        } else if (IsPictureEntry(Headers[i]) && header >= 0) {
            const TGopHeaderRecord gop = Headers[header].As<TGopHeaderRecord>();
            gops.push_back({header,
                            i,
                            {gop.time_code_hours, gop.time_code_minutes, gop.time_code_seconds,
                             gop.time_code_pictures, gop.drop_frame_flag != 0}});
            // Clearing header pairs a GOP header only with the first picture entry after it, so
            // later pictures up to the next GOP header are skipped. A second GOP header before any
            // picture replaces the first.
            header = -1;
        }
    }
    return gops;
}

std::optional<size_t> GopAtTime(const std::vector<TGopEntry>& Gops, const TGopTimeCode& TC) {
    std::optional<size_t> found;
    for (size_t g = 0; g < Gops.size(); ++g) {
        // The greatest time code not after TC wins, not the last in stream order. With codes 5s,
        // 10s, 8s and TC 9s, GOP 0 is taken, GOP 1 is skipped because 10s is after TC, and GOP 2
        // wins because 8s is greater than 5s.
        if (Gops[g].TimeCode <= TC && (!found || Gops[g].TimeCode > Gops[*found].TimeCode)) {
            found = g;
        }
    }
    return found;
}

size_t GopEndingAt(const std::vector<TGopEntry>& Gops, int64_t Start, const TGopTimeCode& TC) {
    for (size_t g = 0; g < Gops.size(); ++g) {
        if (Gops[g].Picture >= Start && Gops[g].TimeCode >= TC) {
            return g;
        }
    }
    return Gops.size();
}

std::optional<size_t> GopOfEntry(const std::vector<TGopEntry>& Gops, int64_t Index) {
    std::optional<size_t> found;
    // Stops at the first GOP whose header lies past Index, which relies on Gops being in stream
    // order as ListGops builds them. An entry before the first GOP header gives nothing.
    for (size_t g = 0; g < Gops.size() && Gops[g].Header <= Index; ++g) {
        found = g;
    }
    return found;
}

int64_t PictureNumberOf(const THeaderList& Headers, int64_t Index) {
    int64_t number = 0;
    // Counts through Index inclusive, so the first picture entry is number 1. Each call rescans
    // from entry 0.
    for (int64_t i = 0; i <= Index; ++i) {
        number += IsPictureEntry(Headers[i]) ? 1 : 0;
    }
    return number;
}

}  // namespace velmora
