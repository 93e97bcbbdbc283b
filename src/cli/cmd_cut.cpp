// velmora-cli cut: the bytes from one picture's cut position up to another's (or to the end of the
// file) into a new file, as Set Start, Set Finish and Cut to file do in the window. Either end may be
// given as a picture number, a GOP number or a GOP time code.
#include <charconv>
#include <iostream>
#include <memory>
#include <string>

#include "analyse.h"
#include "command_registry.h"
#include "console_log.h"
#include "io/output_file.h"
#include "tools/cut_addressing.h"
#include "tools/cut_positions.h"
#include "tools/overwrite_rule.h"
#include "tools/picture_entries.h"
#include "tools/playable_cut.h"
#include "tools/range_cut.h"

namespace velmora::cli {
namespace {

// CLI11 fills these fields. A FromGop or ToGop of 0 and an empty FromTime or ToTime mean "not
// given". To holds a picture number as text, or "end". The three start options exclude one
// another, and so do the three finish options.
struct TCutOptions {
    std::string File;
    int64_t From = 0;
    int64_t FromGop = 0;
    std::string FromTime;
    std::string To;
    int64_t ToGop = 0;
    std::string ToTime;
    std::string Output;
    std::string Mode = "tree";
    bool Playable = false;
    bool DropLeadingB = false;
    bool Force = false;
};

// A picture number from 1 written in decimal digits; nothing for any other text.
std::optional<int64_t> PictureNumber(const std::string& text) {
    // from_chars must consume the whole text: "12" gives 12, while "12a", "", "0" and "-3" give
    // nothing.
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 1) {
        return std::nullopt;
    }
    return number;
}

// One end of the cut: a picture entry, or the end of the file (Entry -1), with the words that name it.
struct TCutPoint {
    // Entry is an index into the header list, not a picture number.
    int64_t Entry = -1;
    std::string Text;
};

std::optional<TCutPoint> PictureAt(const TM2VStream& stream, int64_t picture) {
    // PictureEntryIndex maps a picture number to its entry in the header list. Nothing means the
    // stream has fewer pictures than that.
    const std::optional<int64_t> index = PictureEntryIndex(stream.Headers(), picture);
    if (!index) {
        std::cerr << "Picture " << picture << " does not exist: " << stream.FileName()
                  << " has fewer pictures.\n";
        return std::nullopt;
    }
    return TCutPoint{*index, "picture " + std::to_string(picture)};
}

std::optional<TCutPoint> GopAt(const TM2VStream& stream, const std::vector<TGopEntry>& gops, int64_t gop,
                               bool finish) {
    const int64_t count = static_cast<int64_t>(gops.size());
    // Only the upper bound is checked here, because CLI::PositiveNumber already keeps gop at 1 or
    // more.
    if (gop > count) {
        std::cerr << "GOP " << gop << " does not exist: " << stream.FileName() << " has " << count
                  << " GOPs.\n";
        return std::nullopt;
    }
    // A finish is the start of the GOP after it; after the last GOP, the end of the file.
    const int64_t next = finish ? gop : gop - 1;
    // Example with 3 GOPs: start GOP 2 takes gops[1].Picture. Finish GOP 2 takes gops[2].Picture,
    // the first picture of GOP 3, so GOP 2 is included. Finish GOP 3 gives next = 3, which is not
    // below the count, so the entry is -1 (the end of the file).
    return TCutPoint{next < count ? gops[static_cast<size_t>(next)].Picture : -1,
                     "GOP " + std::to_string(gop)};
}

std::optional<TCutPoint> StartPoint(const TCutOptions& options, const TM2VStream& stream,
                                    const std::vector<TGopEntry>& gops) {
    // The start is taken from the GOP number first, then the time code, then the picture number.
    // The callback ensures one of them was given, so reaching PictureAt means --from was set.
    if (options.FromGop > 0) {
        return GopAt(stream, gops, options.FromGop, false);
    }
    if (!options.FromTime.empty()) {
        // The dereference relies on TimeCodeValidator having already accepted this text with the
        // same parser.
        const TGopTimeCode time = *ParseGopTimeCode(options.FromTime);
        const std::optional<size_t> gop = GopAtTime(gops, time);
        if (!gop) {
            std::cerr << "No GOP of " << stream.FileName() << " has a time code at or before "
                      << options.FromTime << ".\n";
            return std::nullopt;
        }
        return TCutPoint{gops[*gop].Picture, "time code " + options.FromTime};
    }
    return PictureAt(stream, options.From);
}

std::optional<TCutPoint> FinishPoint(const TCutOptions& options, const TM2VStream& stream,
                                     const std::vector<TGopEntry>& gops, int64_t start) {
    if (options.ToGop > 0) {
        return GopAt(stream, gops, options.ToGop, true);
    }
    if (!options.ToTime.empty()) {
        // GopEndingAt searches from the start entry. An index at or past gops.size() means the cut
        // runs to the end of the file.
        const size_t gop = GopEndingAt(gops, start, *ParseGopTimeCode(options.ToTime));
        return TCutPoint{gop < gops.size() ? gops[gop].Picture : -1, "time code " + options.ToTime};
    }
    if (options.To == "end") {
        return TCutPoint{-1, "the end"};
    }
    // "end" was handled above, so the --to validator guarantees this text parses as a picture
    // number.
    return PictureAt(stream, *PictureNumber(options.To));
}

std::optional<int64_t> CutPosition(const TM2VStream& stream, TCutPositions& positions,
                                   const TCutPoint& point) {
    // The end of the file is cut at its size in bytes, taken from the analysis summary.
    if (point.Entry < 0) {
        return stream.Summary().FFileSize;
    }
    // TCutPositions looks up the byte position of the entry. A miss is reported as the file having
    // changed since it was analysed.
    const std::optional<int64_t> position = positions.At(point.Entry);
    if (!position) {
        std::cerr << "The cut position of " << point.Text << " is not found: " << stream.FileName()
                  << " has changed since it was analysed.\n";
    }
    return position;
}

int RunCut(const TCutOptions& options) {
    // A plain picture-to-picture range such as --from 5 --to 5 is refused before any analysis. The
    // dereference is reached only when To is a validated number.
    if (options.FromGop == 0 && options.FromTime.empty() && !options.To.empty() && options.To != "end" &&
        *PictureNumber(options.To) == options.From) {
        std::cerr << "The range from picture " << options.From << " to picture " << options.To
                  << " is empty.\n";
        return kExitFailure;
    }
    // The target being the source is refused by the cut itself, with its own reason.
    if (!options.Force && TargetExists(options.Output) && !SameFile(options.File, options.Output)) {
        std::cerr << TargetExistsText(options.Output) << '\n';
        return kExitFailure;
    }
    // The mode is checked before analysing, so a mode without a header list fails fast.
    if (!RequireHeaderList(options.Mode)) {
        return kExitFailure;
    }
    std::optional<TAnalysis> analysis = AnalyseStream(options.File, options.Mode);
    if (!analysis) {
        return kExitFailure;
    }
    const TM2VStream& stream = *analysis->Stream;
    // One GOP list serves both ends of the cut.
    const std::vector<TGopEntry> gops = ListGops(stream.Headers());
    std::optional<TCutPoint> from = StartPoint(options, stream, gops);
    if (!from) {
        return kExitFailure;
    }
    // A start at the end of the file (Entry -1) leaves nothing to cut, so it is refused before any
    // position is looked up.
    if (from->Entry < 0) {
        std::cerr << "The range from " << from->Text << " is empty.\n";
        return kExitFailure;
    }
    if (options.Playable) {
        const std::optional<int64_t> intra = PlayableStartPicture(stream.Headers(), from->Entry);
        if (!intra) {
            std::cerr << "No I picture comes before " << from->Text
                      << ": a playable cut can not start there.\n";
            return kExitFailure;
        }
        if (*intra != from->Entry) {
            // The message names the moved start by its picture number, not its entry index.
            const int64_t number = PictureNumberOf(stream.Headers(), *intra);
            std::cout << "The cut starts at picture " << number << ", the I picture of its GOP, instead of "
                      << from->Text << ".\n";
            from = TCutPoint{*intra, "picture " + std::to_string(number)};
        }
    }
    // The start passed here is the possibly moved one.
    const std::optional<TCutPoint> to = FinishPoint(options, stream, gops, from->Entry);
    if (!to) {
        return kExitFailure;
    }
    TCutPositions positions(stream.FileName(), stream.Headers());
    const std::optional<int64_t> start = CutPosition(stream, positions, *from);
    const std::optional<int64_t> finish = CutPosition(stream, positions, *to);
    if (!start || !finish) {
        return kExitFailure;
    }
    // The two ends can resolve to the same byte position, for example when the finish time code
    // selects the start's own GOP. That range would be empty.
    if (*start == *finish) {
        std::cerr << "The range from " << from->Text << " to " << to->Text << " is empty.\n";
        return kExitFailure;
    }
    const THooks hooks = ConsoleHooks();
    // A playable cut needs the header list and the start entry so it can write the extra headers
    // and flags. A plain range cut copies only the bytes between the two positions.
    const bool done = options.Playable
                          ? CutPlayableWithLog(stream.FileName(), options.Output, stream.Headers(),
                                               from->Entry, *start, *finish, options.DropLeadingB, hooks)
                          : CutRangeWithLog(stream.FileName(), options.Output, *start, *finish, hooks);
    return done ? kExitOk : kExitFailure;
}

// CLI11 treats an empty string as acceptance and any other text as the error message.
CLI::Validator TimeCodeValidator() {
    return CLI::Validator(
        [](const std::string& value) -> std::string {
            return ParseGopTimeCode(value) ? "" : "must be a time code HH:MM:SS:FF";
        },
        "HH:MM:SS:FF");
}

void AddCutCommand(CLI::App& app) {
    auto options = std::make_shared<TCutOptions>();
    CLI::App* cmd = app.add_subcommand(
        "cut", "Write the bytes from picture, GOP or time code N up to M (or the end) to a file");
    cmd->add_option("FILE", options->File, "MPEG-2 or MPEG-1 video elementary stream")->required();
    CLI::Option* from =
        cmd->add_option("--from", options->From, "First picture, counted from 1 in stream order")
            ->check(CLI::PositiveNumber);
    CLI::Option* fromGop = cmd->add_option("--from-gop", options->FromGop, "First GOP, counted from 1")
                               ->check(CLI::PositiveNumber);
    CLI::Option* fromTime =
        cmd->add_option("--from-time", options->FromTime,
                        "Start at the GOP whose time code is the last one not after this one")
            ->check(TimeCodeValidator());
    CLI::Option* to =
        cmd->add_option("--to", options->To, "Picture where the cut ends (not included), or end")
            ->check(CLI::Validator(
                [](const std::string& value) -> std::string {
                    return value == "end" || PictureNumber(value) ? ""
                                                                  : "must be a picture number from 1, or end";
                },
                "N|end"));
    CLI::Option* toGop =
        cmd->add_option("--to-gop", options->ToGop, "Last GOP (included)")->check(CLI::PositiveNumber);
    CLI::Option* toTime = cmd->add_option("--to-time", options->ToTime,
                                          "End before the first GOP whose time code is not before this one")
                              ->check(TimeCodeValidator());
    // excludes makes CLI11 reject two ways of naming the same end in one command.
    from->excludes(fromGop)->excludes(fromTime);
    fromGop->excludes(fromTime);
    to->excludes(toGop)->excludes(toTime);
    toGop->excludes(toTime);
    cmd->add_option("-o,--output", options->Output, "The new file")->required();
    // IsMember accepts every mode name. RequireHeaderList later rejects modes that keep no
    // headers.
    cmd->add_option("--mode", options->Mode, "Processing mode; quick keeps no headers")
        ->check(CLI::IsMember(ProcessingModeCliNames()))
        ->capture_default_str();
    CLI::Option* playable =
        cmd->add_flag("--playable", options->Playable,
                      "Make the piece play alone: start at an I picture, with a sequence header, "
                      "broken_link set after an open GOP, a sequence end code at its end");
    cmd->add_flag("--drop-leading-b", options->DropLeadingB,
                  "With --playable, leave out the leading B pictures of an open GOP and set closed_gop")
        ->needs(playable);
    cmd->add_flag("--force", options->Force, "Replace an existing output file");
    cmd->callback([from, fromGop, fromTime, to, toGop, toTime, options] {
        // None of the start or finish options is required on its own, so the callback checks that
        // at least one of each was given. count() is how often each option occurred.
        if (from->count() + fromGop->count() + fromTime->count() == 0) {
            throw CLI::RequiredError("--from, --from-gop or --from-time");
        }
        if (to->count() + toGop->count() + toTime->count() == 0) {
            throw CLI::RequiredError("--to, --to-gop or --to-time");
        }
        SetExitCode(RunCut(*options));
    });
}

const RegisterCommand kRegisterCut(AddCutCommand);

}  // namespace
}  // namespace velmora::cli
