// Where an analysis is kept between runs (the analysis cache beside the stream). The analyser asks the
// store for a kept analysis before it scans, and hands it the records of a scan; how and where they are
// kept is the store's own business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/header_list.h"
#include "analysis/stream_summary.h"
#include "common/hooks.h"

namespace velmora {

// The stream file as the analyser opened it: what a kept analysis must describe to be valid.
struct TAnalysedFile {
    std::string Name;
    int64_t Size = 0;
    uint64_t LastWriteTime = 0;  // a 64-bit file time: 100 ns units since 1601-01-01
};

// Takes the records of a scan besides the header list, in stream order: those of the kinds that every
// listing keeps (header_kinds.h), each with the bytes of its record.
class IRecordSink {
  public:
    virtual ~IRecordSink() = default;
    virtual void Store(int32_t Kind, const void* Record, size_t Size) = 0;
};

class IAnalysisStore {
  public:
    virtual ~IAnalysisStore() = default;

    // Forgets what is kept of File, so that the run scans it anew ("Rewrite cache").
    virtual void Forget(const TAnalysedFile& File) = 0;
    // Fills Headers and Summary from a valid kept analysis of File, the hooks' progress following;
    // false, with nothing changed, when there is none.
    virtual bool Load(const TAnalysedFile& File, THeaderList& Headers, TStreamSummary& Summary,
                      const THooks& Hooks) = 0;
    // Where the scan of File about to start hands its records; nullptr when they cannot be kept (the
    // hooks' log says why).
    virtual IRecordSink* BeginScan(const TAnalysedFile& File, const THooks& Hooks) = 0;
    // The scan ran to its end: Headers and Summary become what a later load finds, the progress
    // following. False when the records could not all be kept (the log says so); Headers and Summary
    // then stay as scanned.
    virtual bool EndScan(THeaderList& Headers, TStreamSummary& Summary, const THooks& Hooks) = 0;
    // Keeps the final Summary with what was loaded or scanned. Changed: the stream changed while it was
    // read, so a scan's records describe bytes that are no longer all there and are not kept (the log
    // says so).
    virtual void Finish(const TStreamSummary& Summary, bool Changed, const THooks& Hooks) = 0;
    // An aborted scan: nothing of it is kept.
    virtual void Abandon() = 0;
};

}  // namespace velmora
