// How cuts are addressed besides picture numbers: GOPs numbered from 1 and GOP time codes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/header_list.h"
#include "tools/gop_time_code.h"

namespace velmora {

// A GOP as the cuts see it: the picture entry that directly follows a GOP header (other entries
// between the two do not count), with that header's time code.
struct TGopEntry {
    int64_t Header = 0;   // the GOP header entry
    int64_t Picture = 0;  // the picture entry that starts it
    TGopTimeCode TimeCode;
};

// The GOPs of Headers in stream order; GOP N is element N - 1.
std::vector<TGopEntry> ListGops(const THeaderList& Headers);

// The GOP a cut from time TC starts at: the one whose time code is the last one not after TC (the
// first in stream order among equal ones); nothing when every time code is after TC.
std::optional<size_t> GopAtTime(const std::vector<TGopEntry>& Gops, const TGopTimeCode& TC);

// The GOP a cut to time TC ends before: the first one from the picture entry Start on whose time code is
// not before TC (the GOP that Start begins, for an empty range); Gops.size() (the end of the file) when
// there is none.
size_t GopEndingAt(const std::vector<TGopEntry>& Gops, int64_t Start, const TGopTimeCode& TC);

// The GOP that the entry Index belongs to: the last one whose GOP header comes at or before it.
std::optional<size_t> GopOfEntry(const std::vector<TGopEntry>& Gops, int64_t Index);

// The number of the picture entry Index, counting pictures from 1 in stream order.
int64_t PictureNumberOf(const THeaderList& Headers, int64_t Index);

}  // namespace velmora
