// velmora-cli split-gops: every GOP of a stream to a file of its own beside it or in another folder
// ("Cut all GOPs"). Ctrl-C aborts between GOPs, as the window's Abort does.
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "analyse.h"
#include "command_registry.h"
#include "console_log.h"
#include "terminal_progress.h"
#include "tools/gop_cut.h"

namespace velmora::cli {
namespace {

// Filled in by the CLI11 options of AddSplitCommand; Force both lifts the piece limit and lets
// existing pieces be replaced, and Mode is checked by RequireHeaderList before it is handed to
// AnalyseStream.
struct TSplitOptions {
    std::string File;
    std::string Mode = "tree";
    std::string Folder;
    bool Force = false;
    bool Playable = false;
    bool DropLeadingB = false;
};

// Set only by OnInterrupt and read only by the yield hook; a volatile sig_atomic_t is the type a
// signal handler may write.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// Turns Ctrl-C into an abort request for as long as the cut runs.
class TInterruptAsAbort {
  public:
    // The handler in force before is kept for the destructor, and the flag is cleared so that an
    // interrupt from an earlier run does not abort this one.
    TInterruptAsAbort() : previous_(std::signal(SIGINT, OnInterrupt)) { g_interrupted = 0; }
    // Restores the earlier SIGINT handler when the cut's scope ends, so Ctrl-C after it behaves as
    // before.
    ~TInterruptAsAbort() { std::signal(SIGINT, previous_); }
    // Not copyable, so the earlier handler is restored by one object only.
    TInterruptAsAbort(const TInterruptAsAbort&) = delete;
    TInterruptAsAbort& operator=(const TInterruptAsAbort&) = delete;

  private:
    void (*previous_)(int);
};

int RunSplit(const TSplitOptions& options) {
    std::error_code error;
    // The folder is checked before any analysis, so a wrong directory fails at once; the
    // error_code overload gives false on a filesystem error instead of throwing.
    if (!options.Folder.empty() && !std::filesystem::is_directory(options.Folder, error)) {
        std::cerr << "The folder " << options.Folder << " is not found.\n";
        return kExitFailure;
    }
    if (!RequireHeaderList(options.Mode)) {
        return kExitFailure;
    }
    std::optional<TAnalysis> analysis = AnalyseStream(options.File, options.Mode);
    if (!analysis) {
        return kExitFailure;
    }
    // Null when IfWanted gives no bar; get() then hands the hooks a null progress, and the block
    // at the end is skipped.
    std::unique_ptr<TTerminalProgress> progress = TTerminalProgress::IfWanted("Cutting", options.File);
    // Lives until RunSplit returns, so Ctrl-C is an abort request for the whole of CutAllGops.
    TInterruptAsAbort interrupt;
    THooks hooks = ConsoleHooks();
    hooks.Progress = progress.get();
    // CutAllGops stops between GOPs once this answers true.
    hooks.OnYield = [] { return g_interrupted != 0; };
    TGopCutOptions cut;
    // With --force the limit is INT64_MAX, which no piece count can pass.
    cut.MaxPieces = options.Force ? INT64_MAX : kMaxGopPieces;
    cut.Folder = options.Folder;
    cut.Replace = options.Force;
    cut.Playable = {options.Playable, options.DropLeadingB};
    const TGopCutResult result =
        CutAllGops(analysis->Stream->FileName(), analysis->Stream->Summary().FFileSize,
                   analysis->Stream->Headers(), hooks, cut);
    // Complete marks the bar done only on success; Finish runs either way so the terminal line is
    // left clean.
    if (progress) {
        if (result.Ok()) {
            progress->Complete();
        }
        progress->Finish();
    }
    if (result.TooManyPieces) {
        std::cerr << "Use --force to write them all.\n";
    }
    return result.Ok() ? kExitOk : kExitFailure;
}

void AddSplitCommand(CLI::App& app) {
    // Shared so that the callback, which runs after AddSplitCommand has returned, still owns the
    // fields CLI11 writes into.
    auto options = std::make_shared<TSplitOptions>();
    CLI::App* cmd =
        app.add_subcommand("split-gops", "Write every GOP to a file of its own beside the stream or in DIR");
    cmd->add_option("FILE", options->File, "MPEG-2 or MPEG-1 video elementary stream")->required();
    cmd->add_option("--mode", options->Mode,
                    "Processing mode: tree, extended-tree, first-gop or rewrite-cache")
        ->check(CLI::IsMember({"tree", "extended-tree", "first-gop", "rewrite-cache"}))
        ->capture_default_str();
    cmd->add_option("-d,--directory", options->Folder, "Folder for the pieces (default: the stream's own)");
    CLI::Option* playable =
        cmd->add_flag("--playable", options->Playable,
                      "Make every piece play alone (sequence header, broken_link, end code)");
    // needs() makes CLI11 reject --drop-leading-b given without --playable.
    cmd->add_flag("--drop-leading-b", options->DropLeadingB,
                  "With --playable, leave out the leading B pictures of open GOPs and set closed_gop")
        ->needs(playable);
    cmd->add_flag("--force", options->Force,
                  "Replace existing pieces, and write them even past " + std::to_string(kMaxGopPieces));
    // Runs once the command line has been parsed into options; RunSplit's result becomes the
    // process exit code.
    cmd->callback([options] { SetExitCode(RunSplit(*options)); });
}

// A namespace-scope object, so the command is registered during static initialisation.
const RegisterCommand kRegisterSplit(AddSplitCommand);

}  // namespace
}  // namespace velmora::cli
