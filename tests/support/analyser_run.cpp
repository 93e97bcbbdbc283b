// Test helper: one processing run over a file.
#include "support/analyser_run.h"

#include "cache/analysis_cache.h"
#include "settings/processing_mode.h"
#include "support/message_capture.h"

namespace velmora::test {

// Lists the parsed headers' kinds in order, so a whole parse can be compared in one expectation.
std::vector<int32_t> TAnalysed::Kinds() const {
    std::vector<int32_t> kinds;
    for (int64_t i = 0; i < Stream->Headers().size(); ++i) {
        kinds.push_back(Stream->Headers().Kind(i));
    }
    return kinds;
}

TAnalysed AnalyseFile(const std::string& Path, int32_t Mode) {
    TAnalysed result;
    result.Stream = std::make_unique<TM2VStream>(Path);
    TMessageCapture log;
    const THooks hooks = log.Hooks();
    TAnalysisCache cache;
    // The analyser's log and message boxes go to the capture through these hooks and are copied
    // out after the file is closed.
    result.Stream->ParseStream(AnalysisOptionsForMode(Mode), hooks, &cache);
    result.Stream->CloseFile();  // as the window does once the summary is read
    result.Messages = log.Texts();
    result.MessageBoxes = log.MessageBoxes();
    return result;
}

// Writes Builder's bytes to Path, then analyses that file.
TAnalysed Analyse(const TStreamBuilder& Builder, const std::string& Path, int32_t Mode) {
    Builder.WriteToFile(Path);
    return AnalyseFile(Path, Mode);
}

}  // namespace velmora::test
