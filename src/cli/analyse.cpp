// Runs the analyser for the commands, with its progress bar and messages on standard error.
#include "analyse.h"

#include <filesystem>
#include <iostream>

#include "cache/analysis_cache.h"
#include "io/file_bit_stream.h"
#include "settings/processing_mode.h"
#include "terminal_progress.h"

namespace velmora::cli {

// Collects the CliName of each processing mode, in the order ProcessingModes() yields them. The
// commands pass this list to CLI::IsMember, so --mode accepts exactly these names.
std::vector<std::string> ProcessingModeCliNames() {
    std::vector<std::string> names;
    for (const TProcessingMode& mode : ProcessingModes()) {
        names.emplace_back(mode.CliName);
    }
    return names;
}

// Prints the reason and returns false when the name maps to no processing mode or to one whose
// Listing is None. Such a run builds no header list for the tree, cut or report to read, so the
// caller stops with a failure before any analysis.
bool RequireHeaderList(std::string_view cliMode) {
    const TProcessingMode* mode = FindProcessingMode(ProcessingModeFromCliName(cliMode));
    if (mode == nullptr || mode->Options.Listing == TListing::None) {
        std::cerr << "Mode " << cliMode
                  << " keeps no header list: use --mode tree, extended-tree, first-gop or "
                  << "rewrite-cache.\n";
        return false;
    }
    return true;
}

// Returns nullopt only when the stream cannot be opened. Otherwise it returns the analysed stream
// together with every message logged during the run, whatever the outcome.
std::optional<TAnalysis> AnalyseStream(const std::string& fileName, std::string_view cliMode,
                                       bool keepCutList) {
    TAnalysis analysis;
    try {
        analysis.Stream = std::make_unique<TM2VStream>(fileName);
    } catch (const EParserFileException& e) {
        std::cerr << e.Message() << '\n';
        std::cerr << "Can not open file " << std::filesystem::path(fileName).filename().string() << " !\n";
        return std::nullopt;
    }
    TM2VStream& stream = *analysis.Stream;
    std::unique_ptr<TTerminalProgress> progress = TTerminalProgress::IfWanted("Processing", fileName);
    THooks hooks;
    hooks.Progress = progress.get();
    // The lambda holds a reference into analysis.Messages. That is sound only while ParseStream
    // runs, because hooks is used by nothing after this function.
    hooks.OnLog = [&messages = analysis.Messages](int, const std::string& text, TColour) {
        messages.push_back(text);
        TTerminalProgress::ClearLine();  // the message takes the bar's line; the bar is drawn again below it
        std::cerr << text << '\n';
    };
    TAnalysisOptions options = AnalysisOptionsForMode(ProcessingModeFromCliName(cliMode));
    // keepCutList is passed through as KeepWholeCutList, so that info --all can list every foreign
    // block.
    options.KeepWholeCutList = keepCutList;
    TAnalysisCache cache;
    // The cache is local, so whatever the run stores in it is dropped on return.
    const TAnalysisOutcome outcome = stream.ParseStream(options, hooks, &cache);
    if (progress) {
        // A run that stopped early ends the bar with Finish, and a completed run ends it with
        // Complete.
        if (outcome != TAnalysisOutcome::Completed) {
            progress->Finish();
        } else {
            progress->Complete();
        }
    }
    stream.CloseFile();
    return analysis;
}

}  // namespace velmora::cli
