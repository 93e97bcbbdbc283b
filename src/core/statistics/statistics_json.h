// The bit-rate statistics as JSON: the summary always, and each per-item list when it is asked for or
// small enough to come without asking.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>

#include "statistics/stream_statistics.h"

namespace velmora {

// Version of this JSON output; raise it when a key changes meaning.
inline constexpr int kStatisticsJsonFormatVersion = 1;
// A list of at most this many items comes without being asked for.
inline constexpr size_t kSmallStatisticsList = 100;

// Pictures, GOPs and seconds are numbered as the command line numbers them: pictures and GOPs from 1
// in coded order, seconds from 0. The pictures come only when they were collected.
nlohmann::json StatisticsJson(const TStreamStatistics& Statistics, const TStatisticsLists& Asked);

}  // namespace velmora
