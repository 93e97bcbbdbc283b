// The bit-rate statistics as text: the readable summary and the texts its parts share with the other
// renderings (time codes, picture structures).
#pragma once

#include <string>

#include "statistics/stream_statistics.h"

namespace velmora {

// Lines of "Name: value", then a histogram of GOP lengths drawn with '#'.
std::string StatisticsText(const TStreamStatistics& Statistics);

// "frame", "top field", "bottom field" or "reserved".
std::string PictureStructureName(uint32_t Structure);

// "24000/1001" or "25"; "unknown" for no valid rate.
std::string FrameRateFraction(const TFrameRate& Rate);

}  // namespace velmora
