// The analysis cache NAME.vnf beside a stream: loading it into a header list and a summary, and the
// analyser's store that answers a run from a valid cache or keeps a scan in a new one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "analysis/analysis_store.h"
#include "cache/cache_format.h"

namespace velmora {

class TCacheWriter;

// The cache file of the stream StreamFileName: its name with ".vnf" appended.
std::string CacheFileName(const std::string& StreamFileName);

// Loads the cache file FileName: its header into Summary, and what the header has no field for (the GOP
// and sequence header counts, drop frame) from its records, which fill Headers. AfterScan moves the
// hooks' progress as the load that ends a scan does (from 0, then from 85 %), else from 85 % on. An
// unknown tag ends the load with the message box "Incorrect cache file. Error code: TAG"; what was
// loaded before stays. False, with nothing loaded, when the file is missing or shorter than its header;
// a file that cannot be opened raises EVOBException.
bool LoadAnalysisCache(const std::string& FileName, THeaderList& Headers, TStreamSummary& Summary,
                       const THooks& Hooks = {}, bool AfterScan = false);

// The analyser's store for the analysis cache: one per run.
class TAnalysisCache : public IAnalysisStore {
  public:
    TAnalysisCache();
    ~TAnalysisCache() override;
    TAnalysisCache(const TAnalysisCache&) = delete;
    TAnalysisCache& operator=(const TAnalysisCache&) = delete;

    void Forget(const TAnalysedFile& File) override;
    // Loads the cache when it is a regular file (a link there is never followed) whose header describes
    // File as it was opened.
    bool Load(const TAnalysedFile& File, THeaderList& Headers, TStreamSummary& Summary,
              const THooks& Hooks) override;
    IRecordSink* BeginScan(const TAnalysedFile& File, const THooks& Hooks) override;
    bool EndScan(THeaderList& Headers, TStreamSummary& Summary, const THooks& Hooks) override;
    void Finish(const TStreamSummary& Summary, bool Changed, const THooks& Hooks) override;
    void Abandon() override;

  private:
    void ReportNotWritten(const std::string& Reason, const THooks& Hooks) const;

    TAnalysedFile FFile;
    std::unique_ptr<TCacheWriter> FWriter;
    // The header of a loaded cache: the final summary is written over it only when it changes it.
    std::optional<cache::TCacheHeader> FLoadedHeader;
};

}  // namespace velmora
