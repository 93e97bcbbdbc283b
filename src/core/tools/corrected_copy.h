// "Save corrected": a copy of the analysed file without the foreign data of its cut list.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "analysis/header_list.h"
#include "common/hooks.h"
#include "tools/tool_status.h"

namespace velmora {

// Writes Source without the ranges [Position, Position + Length) of Blocks (in file order, not
// overlapping) to FileName, replacing it only once complete. With an empty cut list nothing is to do and
// nothing is written. Fails, leaving FileName untouched, when FileName is the source itself, the source is
// shorter than AnalysedSize, a block lies outside the source or out of order, or a read or write fails.
TToolStatus SaveCorrected(const std::string& Source, std::span<const TDataBlock> Blocks,
                          const std::string& FileName, int64_t AnalysedSize = 0);

// SaveCorrected, logging a blue success or a red failure line; true on success.
bool SaveCorrectedWithLog(const std::string& Source, std::span<const TDataBlock> Blocks,
                          const std::string& FileName, const THooks& Hooks, int64_t AnalysedSize = 0);

}  // namespace velmora
