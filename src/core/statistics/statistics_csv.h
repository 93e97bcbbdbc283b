// The per-item lists of the bit-rate statistics as CSV: a header line, then one row per item, numbered
// as the JSON numbers them.
#pragma once

#include <string>

#include "statistics/stream_statistics.h"

namespace velmora {

enum class EStatisticsList { Pictures, Gops, Seconds };

// Flags are 0 or 1, a GOP without a header has an empty time code, durations are in seconds with six
// decimals and bit rates in whole bit/s.
std::string StatisticsCsv(const TStreamStatistics& Statistics, EStatisticsList List);

}  // namespace velmora
