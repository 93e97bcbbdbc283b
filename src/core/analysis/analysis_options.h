// What one analysis is asked to do, and how it ended.
#pragma once

#include <cstdint>

namespace velmora {

// The analyser reads its stream in blocks of this size; the scan's progress and the cache's record of
// the stream size count in them.
inline constexpr int32_t kReaderBufferSize = 524280;

enum class TListing { None, Headers, Extended };
enum class TCacheUse { Off, Use, Rewrite };
enum class TAnalysisOutcome { Completed, Aborted, Failed };

struct TAnalysisOptions {
    TListing Listing = TListing::None;
    TCacheUse Cache = TCacheUse::Off;
    // Only the first GOP of the first sequence (the header list of its start).
    bool FirstGopOnly = false;
    // False: the cut list keeps only its first kCutListHead blocks, so that a flood of foreign start
    // codes costs no memory. The corrected copy needs the whole list.
    bool KeepWholeCutList = true;
};

}  // namespace velmora
