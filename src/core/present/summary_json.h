// The summary of an analysis as one JSON object, as `velmora-cli info --json` prints it and the
// window exports it.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "analysis/header_list.h"

namespace velmora {

struct TStreamSummary;

// Version of the JSON output; raise it when a key changes meaning.
inline constexpr int kSummaryJsonFormatVersion = 1;

// The label texts after the run: a label the run leaves alone keeps its caption.
std::vector<std::string> SummaryLines(const TStreamSummary& Summary);

// File and Mode are given as the user named them (Mode by its command-line name); Messages are the
// analyser's messages of the run, ForeignBlocks the blocks it kept and HeaderCount its list's length.
nlohmann::json SummaryJson(const TStreamSummary& Summary, std::span<const TDataBlock> ForeignBlocks,
                           int64_t HeaderCount, const std::string& File, const std::string& Mode,
                           const std::vector<std::string>& Messages);

}  // namespace velmora
