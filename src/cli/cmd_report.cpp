// velmora-cli report: analyse one stream and write its display order or frame structure report to a
// file or to standard output.
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "analyse.h"
#include "command_registry.h"
#include "io/output_file.h"
#include "present/reports.h"
#include "tools/overwrite_rule.h"

namespace velmora::cli {
namespace {

// Kind is display-order or frame-structure, as enforced by IsMember. An Output of "-" means
// standard output.
struct TReportOptions {
    std::string Kind;
    std::string File;
    std::string Output = "-";
    std::string Mode = "tree";
    bool Force = false;
};

// Any Kind other than display-order writes the frame structure report, which relies on the
// IsMember check.
int WriteToStandardOutput(const TReportOptions& options, const TM2VStream& stream) {
    if (options.Kind == "display-order") {
        WriteDisplayOrderReport(stream.Headers(), stream.FileName(), std::cout);
    } else {
        WriteFrameStructureReport(stream.Headers(), stream.FileName(), std::cout);
    }
    // Flushing and then testing the stream state turns a failed write, such as a closed pipe, into
    // a failure exit code.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "Can not write the report to standard output.\n";
        return kExitFailure;
    }
    return kExitOk;
}

// Standard output is never treated as an existing target, so the overwrite rule applies to named
// files only.
int RunReport(const TReportOptions& options) {
    // The target being the stream is refused by the writer, with its own reason.
    if (options.Output != "-" && !options.Force && TargetExists(options.Output) &&
        !SameFile(options.File, options.Output)) {
        std::cerr << TargetExistsText(options.Output) << '\n';
        return kExitFailure;
    }
    // A quick run keeps no header list, so its report would hold the title line only.
    if (!RequireHeaderList(options.Mode)) {
        return kExitFailure;
    }
    std::optional<TAnalysis> analysis = AnalyseStream(options.File, options.Mode);
    if (!analysis) {
        return kExitFailure;
    }
    const TM2VStream& stream = *analysis->Stream;
    // Standard output takes a separate path because the Save functions write only to named files.
    if (options.Output == "-") {
        return WriteToStandardOutput(options, stream);
    }
    // Failures in the Save functions arrive as std::runtime_error. Their text is printed and the
    // command fails.
    try {
        if (options.Kind == "display-order") {
            SaveDisplayOrderReport(stream.Headers(), stream.FileName(), options.Output);
        } else {
            SaveFrameStructureReport(stream.Headers(), stream.FileName(), options.Output);
        }
    } catch (const std::runtime_error& e) {
        std::cerr << e.what() << '\n';
        return kExitFailure;
    }
    return kExitOk;
}

void AddReportCommand(CLI::App& app) {
    auto options = std::make_shared<TReportOptions>();
    // The report kind is a positional argument and comes before the stream file.
    CLI::App* cmd = app.add_subcommand("report", "Analyse a stream and write its GOP report (CR LF text)");
    cmd->add_option("KIND", options->Kind, "display-order or frame-structure")
        ->required()
        ->check(CLI::IsMember({"display-order", "frame-structure"}));
    cmd->add_option("FILE", options->File, "MPEG-2 or MPEG-1 video elementary stream")->required();
    cmd->add_option("-o,--output", options->Output, "Report file; - for standard output")
        ->capture_default_str();
    cmd->add_option("--mode", options->Mode, "Processing mode; quick keeps no headers")
        ->check(CLI::IsMember(ProcessingModeCliNames()))
        ->capture_default_str();
    cmd->add_flag("--force", options->Force, "Replace an existing report file");
    cmd->callback([options] { SetExitCode(RunReport(*options)); });
}

const RegisterCommand kRegisterReport(AddReportCommand);

}  // namespace
}  // namespace velmora::cli
