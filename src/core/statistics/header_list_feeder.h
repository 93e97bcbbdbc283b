// Replays the picture events of a scan from a header list, for statistics of a run answered from the
// analysis cache.
#pragma once

#include <span>
#include <string>

#include "analysis/header_list.h"
#include "analysis/picture_observer.h"

namespace velmora {

struct TFeedOutcome {
    bool Ok = true;
    std::string Reason;  // why not, when not Ok
};

// Gives Observer the events a scan of FileName gives, in the same order with the same values, from the
// header list of a complete analysis of it (scanned or loaded from the cache), every foreign block of
// the stream in stream order, and small reads of the file: the list holds the positions of P and B
// pictures and, through the I pictures, of the sequence headers before them; the GOP headers, I
// pictures and sequence end codes are found from those by the start codes around them, and the values
// of the sequence headers and extensions are read, since a loaded cache repeats the first one's. A
// stream with a sequence header before every GOP costs one read of about 1 KiB per GOP; one without
// reads on through the last picture of each GOP to find the next GOP header.
// When the file cannot be read or does not hold what the list describes, Observer has had some of the
// events: the caller discards it (and scans instead).
TFeedOutcome FeedHeaderList(const THeaderList& Headers, std::span<const TDataBlock> ForeignBlocks,
                            const std::string& FileName, IPictureObserver& Observer);

}  // namespace velmora
