// What one analysis is asked to do, and what the analyser hands back to its caller while it runs.
#pragma once

#include <functional>
#include <string>

#include "common/progress_sink.h"

namespace velmora {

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

// The analyser's ties to its caller; each may be left empty.
struct TAnalysisHooks {
    std::function<void(const std::string&)> OnLog;
    // Called now and then during long work; true asks the analyser to stop.
    std::function<bool()> OnYield;
    IProgressSink* Progress = nullptr;
};

}  // namespace velmora
