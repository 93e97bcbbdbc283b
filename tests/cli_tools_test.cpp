// velmora-cli cut, split-gops, correct and seqend: what they write, print and exit with.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "settings/processing_mode.h"
#include "support/analyser_run.h"
#include "support/cli_run.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "tools/cut_addressing.h"
#include "tools/cut_positions.h"
#include "tools/gop_cut.h"
#include "tools/picture_entries.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// The stream with its repeated sequence headers (and their extensions) taken out: one sequence header
// for the whole stream, as broadcast and camcorder streams have.
std::vector<uint8_t> WithOneSequenceHeader(const std::vector<uint8_t>& bytes) {
    // The copy is built byte by byte: each byte is kept unless a later sequence header, or an
    // extension that follows it, is being dropped at that point.
    std::vector<uint8_t> out;
    // seen is set once the first sequence header has been reached; skipping is true while bytes
    // are being left out of the copy.
    bool seen = false;
    bool skipping = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i + 3 < bytes.size() && bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            // The first sequence header leaves skipping false, so it is kept, and every later one
            // turns skipping on. An extension start code leaves the state as it is, so extensions
            // right after a dropped header are dropped with it, while those after a kept header or
            // a picture header stay.
            if (bytes[i + 3] == 0xB3) {
                skipping = seen;
                seen = true;
            } else if (bytes[i + 3] != 0xB5) {
                // Any other start code resumes copying with its own first byte, because the state
                // changes before the byte is pushed. Bytes before the first start code are always
                // kept, and a start code in the last three bytes is not recognised because of the
                // i + 3 bound.
                skipping = false;
            }
        }
        if (!skipping) {
            out.push_back(bytes[i]);
        }
    }
    return out;
}

// Offsets of the first zero byte of every 00 00 01 start code followed by value. The callers use
// them as exact cut boundaries, so the offsets must point at the zero byte rather than at the code
// byte.
std::vector<int64_t> StartCodePositions(const std::vector<uint8_t>& bytes, uint8_t value) {
    std::vector<int64_t> found;
    for (size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == value) {
            found.push_back(static_cast<int64_t>(i));
        }
    }
    return found;
}

// The output of a shell command, or nothing when it could not run.
std::optional<std::string> CommandOutput(const std::string& command) {
    // The command runs through the shell, and only its standard output is read. Callers that want
    // error messages redirect them with 2>&1 inside the command.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    // A non-zero exit status yields nothing, even when the command printed text. Callers therefore
    // treat any failure as "no output".
    return ::pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

bool HaveFfmpeg() {
    // Both tools' output is discarded, so only the exit status matters: true only when ffmpeg and
    // ffprobe both run.
    return CommandOutput("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1").has_value();
}

// What ffmpeg says while decoding File (nothing for a clean decode), and the pictures ffprobe counts.
struct TDecoded {
    std::string Errors;
    // Stays -1 when ffprobe fails or prints nothing, and -1 matches no expected picture count.
    int64_t Pictures = -1;
};

TDecoded Decode(const std::string& file) {
    TDecoded decoded;
    // With -v error and 2>&1, the captured text holds only ffmpeg's error messages. If ffmpeg
    // exits non-zero, the fallback text still makes Errors non-empty, so a comparison with ""
    // fails.
    decoded.Errors =
        CommandOutput("ffmpeg -nostdin -v error -f mpegvideo -i " + ShellQuote(file) + " -f null - 2>&1")
            .value_or("ffmpeg failed");
    const std::optional<std::string> count = CommandOutput(
        "ffprobe -v error -f mpegvideo -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames -of csv=p=0 " +
        ShellQuote(file));
    if (count && !count->empty()) {
        // stoll reads the leading digits and stops at the trailing newline of the csv output.
        decoded.Pictures = std::stoll(*count);
    }
    return decoded;
}

class CliTools : public ::testing::Test {
  protected:
    // Each test works on its own copy in a fresh temporary folder. bytes_ keeps the original bytes
    // so the test can compare them after a tool has changed or cut the copy.
    void SetUp() override {
        fs::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/sample.m2v", dir_.File("sample.m2v"));
        bytes_ = ReadFileBytes(dir_.File("sample.m2v"));
    }
    // Relative names in args resolve inside dir_, which is why the tests read results back through
    // dir_.File("out.m2v") and similar.
    TCliResult Run(const std::string& args) { return RunCli(VELMORA_CLI_PATH, dir_.path().string(), args); }
    // Maps a picture number to its header entry and then to the byte offset where a cut at it
    // begins. Either value() throws when the picture or its position is missing, which ends the
    // test with an exception.
    int64_t CutPosition(int64_t picture) {
        TAnalysed a = AnalyseFile(dir_.File("sample.m2v"), kShowExtendedTreeMode);
        return TCutPositions(dir_.File("sample.m2v"), a.Stream->Headers())
            .At(PictureEntryIndex(a.Stream->Headers(), picture).value())
            .value();
    }
    // Half-open byte range [from, to) of the original stream.
    std::vector<uint8_t> Slice(int64_t from, int64_t to) {
        return std::vector<uint8_t>(bytes_.begin() + from, bytes_.begin() + to);
    }

    TempDir dir_;
    std::vector<uint8_t> bytes_;
};

TEST_F(CliTools, CutWritesFromPictureNUpToPictureM) {
    const TCliResult run = Run("cut sample.m2v --from 13 --to 25 -o out.m2v");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // --to is exclusive: the file ends where the cut at picture 25 would begin, so picture 25
    // itself is left out.
    const int64_t from = CutPosition(13);
    const int64_t to = CutPosition(25);
    EXPECT_EQ(ReadFileBytes(dir_.File("out.m2v")), Slice(from, to));
    // The reported size is the byte distance between the two cut positions.
    EXPECT_EQ(run.Out, "Cut to file out.m2v is finished: " + std::to_string(to - from) + " bytes written.\n");

    // From picture 1 to end covers the whole file byte for byte, here in extended-tree mode.
    const TCliResult toEnd = Run("cut sample.m2v --from 1 --to end -o whole.m2v --mode extended-tree");
    ASSERT_EQ(toEnd.ExitCode, 0) << toEnd.Err;
    EXPECT_EQ(ReadFileBytes(dir_.File("whole.m2v")), bytes_);
}

TEST_F(CliTools, CutRefusesBadRangesAndTheSourceAsTarget) {
    // A refused range exits with 1 and creates no output file.
    TCliResult run = Run("cut sample.m2v --from 25 --to 13 -o out.m2v");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("lies before the start"), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(dir_.File("out.m2v")));

    // Equal --from and --to give an empty range, which is refused with this exact message.
    run = Run("cut sample.m2v --from 5 --to 5 -o out.m2v");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "The range from picture 5 to picture 5 is empty.\n");
    EXPECT_FALSE(fs::exists(dir_.File("out.m2v")));

    // The source is recognised even when spelled with a leading ./, and it is left unchanged.
    run = Run("cut sample.m2v --from 13 --to end -o ./sample.m2v");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("is the source file itself"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadFileBytes(dir_.File("sample.m2v")), bytes_);

    run = Run("cut sample.m2v --from 1 --to 100000 -o out.m2v");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("Picture 100000 does not exist"), std::string::npos) << run.Err;

    run = Run("cut missing.m2v --from 1 --to 2 -o out.m2v");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("Can not open file missing.m2v !"), std::string::npos) << run.Err;
}

TEST_F(CliTools, UsageErrorsExitWithTwo) {
    // Each of these exits with 2: --to missing, picture 0, a non-integer picture, -o missing,
    // split-gops in quick mode, correct without -o, an unknown seqend action, and seqend set
    // without a file.
    for (const char* args :
         {"cut sample.m2v --from 1 -o out.m2v", "cut sample.m2v --from 0 --to 3 -o out.m2v",
          "cut sample.m2v --from 1 --to 1.5 -o out.m2v", "cut sample.m2v --from 1 --to 3",
          "split-gops sample.m2v --mode quick", "correct sample.m2v", "seqend add sample.m2v",
          "seqend set"}) {
        EXPECT_EQ(Run(args).ExitCode, 2) << args;
    }
    // No usage error touches the source.
    EXPECT_EQ(ReadFileBytes(dir_.File("sample.m2v")), bytes_);
}

TEST_F(CliTools, SplitGopsWritesOneFilePerGopBesideTheStream) {
    const TCliResult run = Run("split-gops sample.m2v --mode extended-tree");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "Starting GOP cutting...\nGOP cutting is finished: 9 files with GOPs was created.\n");
    std::vector<uint8_t> joined;
    // The concatenated pieces equal the original, so the pieces are contiguous and together cover
    // every byte.
    for (int g = 1; g <= 9; ++g) {
        const auto piece = ReadFileBytes(GopPieceName(dir_.File("sample.m2v"), g));
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(joined, bytes_);
    EXPECT_FALSE(fs::exists(dir_.File("sample_GOP00010.m2v")));

    // --force is needed because the first run left piece 1 behind. In first-gop mode the first
    // piece holds the whole stream.
    const TCliResult firstGop = Run("split-gops sample.m2v --mode first-gop --force");
    ASSERT_EQ(firstGop.ExitCode, 0) << firstGop.Err;
    EXPECT_EQ(ReadFileBytes(dir_.File("sample_GOP00001.m2v")), bytes_);
}

TEST_F(CliTools, CutsOfAStreamWithOneSequenceHeaderStartAtTheGopHeaders) {
    const std::vector<uint8_t> bytes =
        WithOneSequenceHeader(ReadFileBytes(std::string(VELMORA_SOURCE_DIR) + "/tests/data/pal_gop_seq.m2v"));
    WriteFileBytes(dir_.File("oneseq.m2v"), bytes);
    // The stripping must leave exactly one sequence header and three GOP headers, or the expected
    // slices below mean nothing.
    ASSERT_EQ(StartCodePositions(bytes, 0xB3).size(), 1u);
    const std::vector<int64_t> gops = StartCodePositions(bytes, 0xB8);
    ASSERT_EQ(gops.size(), 3u);
    const auto slice = [&](int64_t from, int64_t to) {
        return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + to);
    };
    const int64_t size = static_cast<int64_t>(bytes.size());
    for (const std::string mode : {"tree", "extended-tree"}) {
        SCOPED_TRACE(mode);
        // Pictures 11 and 23 are the I pictures of GOPs 2 and 3.
        TCliResult run = Run("cut oneseq.m2v --from 11 --to 23 -o gop2.m2v --force --mode " + mode);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        // With no sequence header before GOP 2, the cut begins at its GOP header's offset.
        EXPECT_EQ(ReadFileBytes(dir_.File("gop2.m2v")), slice(gops[1], gops[2]));
        run = Run("cut oneseq.m2v --from 23 --to end -o gop3.m2v --force --mode " + mode);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(ReadFileBytes(dir_.File("gop3.m2v")), slice(gops[2], size));

        run = Run("split-gops oneseq.m2v --force --mode " + mode);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out,
                  "Starting GOP cutting...\nGOP cutting is finished: 3 files with GOPs was created.\n");
        // Piece 1 starts at offset 0, so it carries the stream's only sequence header.
        EXPECT_EQ(ReadFileBytes(GopPieceName(dir_.File("oneseq.m2v"), 1)), slice(0, gops[1]));
        EXPECT_EQ(ReadFileBytes(GopPieceName(dir_.File("oneseq.m2v"), 2)), slice(gops[1], gops[2]));
        EXPECT_EQ(ReadFileBytes(GopPieceName(dir_.File("oneseq.m2v"), 3)), slice(gops[2], size));
        // The pieces are removed so that the next mode's checks can only read pieces that mode
        // wrote itself.
        for (int g = 1; g <= 3; ++g) {
            fs::remove(GopPieceName(dir_.File("oneseq.m2v"), g));
        }
    }
}

TEST_F(CliTools, SplitGopsFailsWhenPiecesCannotBeWritten) {
    // A folder in the way of piece 2: even --force cannot replace it.
    fs::create_directory(dir_.File("sample_GOP00002.m2v"));
    // --force is given, yet replacing a folder still fails.
    const TCliResult run = Run("split-gops sample.m2v --force");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("GOP file 2 is not written: "), std::string::npos) << run.Err;
    // The summary counts all 9 pieces and reports the one failure. Stdout must not claim the job
    // finished.
    EXPECT_NE(run.Err.find("GOP cutting failed: 1 of 9 files with GOPs could not be written."),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Out.find("GOP cutting is finished"), std::string::npos);
}

// A flood of GOP headers would make a file per GOP: past the limit nothing is written without --force.
TEST_F(CliTools, SplitGopsRefusesMorePiecesThanTheLimit) {
    TStreamBuilder b;
    b.SequenceHeader();
    // The inclusive bound makes kMaxGopPieces + 1 GOPs, each with one picture and one slice. The
    // expected message assumes a limit of 100000.
    for (int64_t g = 0; g <= kMaxGopPieces; ++g) {
        b.Gop().Picture(1, 0).Slice(1, 0);
    }
    b.WriteToFile(dir_.File("flood.m2v"));
    const TCliResult run = Run("split-gops flood.m2v");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("GOP cutting refused: it would create 100001 files with GOPs, more than 100000!"),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("Use --force"), std::string::npos) << run.Err;
    // The refusal comes before any piece is written.
    EXPECT_FALSE(fs::exists(dir_.File("flood_GOP00001.m2v")));
}

TEST_F(CliTools, SeqendChangesOnlyRegularFiles) {
    for (const char* device : {"/dev/null", "/dev/zero"}) {
        const TCliResult run = Run(std::string("seqend set ") + device);
        // Character devices are refused with exit code 1.
        EXPECT_EQ(run.ExitCode, 1) << device;
        EXPECT_NE(run.Err.find("not a regular file"), std::string::npos) << run.Err;
    }
    // The device itself is left unchanged.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(CliTools, CorrectRemovesForeignPacketsAndKeepsAnExistingOutputUnlessForced) {
    // Both builders produce the same headers; only dirty gets a pack header after its GOP header.
    // The corrected output must therefore equal clean byte for byte, with that pack header as the
    // one removed block.
    TStreamBuilder dirty, clean;
    for (TStreamBuilder* b : {&dirty, &clean}) {
        b->SequenceHeader().SequenceExtension().Gop();
    }
    dirty.PackHeader();
    for (TStreamBuilder* b : {&dirty, &clean}) {
        b->Picture(1, 0).PictureCodingExtension().Slices(1, 3, 12).SequenceEnd();
    }
    dirty.WriteToFile(dir_.File("dirty.m2v"));
    // An existing target with known content, so the test can show that the refused run leaves it
    // alone.
    WriteFileBytes(dir_.File("out.m2v"), {1, 2, 3});

    TCliResult run = Run("correct dirty.m2v -o out.m2v");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("exists"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadFileBytes(dir_.File("out.m2v")), (std::vector<uint8_t>{1, 2, 3}));

    run = Run("correct dirty.m2v -o out.m2v --force");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // The message reports the count of removed blocks and names the output file.
    EXPECT_EQ(run.Out, "Corrected file out.m2v is saved: 1 blocks of foreign data removed.\n");
    EXPECT_EQ(ReadFileBytes(dir_.File("out.m2v")), clean.Bytes());

    // Nothing to do is a success.
    run = Run("correct sample.m2v -o clean.m2v");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "sample.m2v holds no foreign data; nothing written.\n");
    // With nothing to correct, no output file is created.
    EXPECT_FALSE(fs::exists(dir_.File("clean.m2v")));
}

TEST_F(CliTools, SeqendSetAndDeletePrintTheToolTexts) {
    TCliResult run = Run("seqend set sample.m2v");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "SEQUENCE_END code was seted.\n");
    // Setting appends 4 bytes, the size of a sequence end start code.
    EXPECT_EQ(fs::file_size(dir_.File("sample.m2v")), bytes_.size() + 4);

    run = Run("seqend set sample.m2v");
    // A second set changes nothing and still succeeds.
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "sample.m2v already ends with a sequence end code; nothing changed.\n");
    EXPECT_EQ(fs::file_size(dir_.File("sample.m2v")), bytes_.size() + 4);

    run = Run("seqend delete sample.m2v");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "SEQUENCE_END code was deleted.\n");
    // Delete removes exactly the appended code, restoring the original bytes.
    EXPECT_EQ(ReadFileBytes(dir_.File("sample.m2v")), bytes_);

    run = Run("seqend delete sample.m2v");
    EXPECT_EQ(run.ExitCode, 1);
    // Deleting from a file that no longer ends with the code fails with exit 1. Only the first
    // line of stderr is compared.
    EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')), "SEQUENCE_END code was not deleted!");
}

// sample.m2v: 9 GOPs (10, then 12 pictures each, 6 in the last), every GOP but the first open with two
// leading B pictures; GOP time codes 00:00:00:00, 00:00:00:10, 00:00:00:22, 00:00:01:09, ...
TEST_F(CliTools, CutAddressesGopsAndTimeCodes) {
    struct TCase {
        std::string Args;
        int FromGop;  // the GOP whose start begins the cut
        int ToGop;    // the GOP whose start ends it; 10 for the end of the file
    };
    // --to-gop N is inclusive and ends at the start of GOP N + 1. --to-time ends at the first GOP
    // time code not before it, and a finish after every time code runs to the end of the file.
    const std::vector<TCase> cases = {
        {"--from-gop 2 --to-gop 3", 2, 4},
        {"--from-gop 9 --to-gop 9", 9, 10},
        {"--from-gop 8 --to end", 8, 10},
        {"--from 1 --to-gop 1", 1, 2},
        {"--from-time 00:00:00:10 --to-time 00:00:01:09", 2, 4},
        // The last time code not after the start; the first one not before the finish.
        {"--from-time 00:00:00:15 --to-time 00:00:01:00", 2, 4},
        {"--from-time 00:00:00:15 --to-time 23:00:00:00", 2, 10},
    };
    // The expected boundaries come from an independent tree-mode analysis of the same file.
    TAnalysed a = AnalyseFile(dir_.File("sample.m2v"), kShowTreeMode);
    std::vector<int64_t> gops;
    TCutPositions positions(dir_.File("sample.m2v"), a.Stream->Headers());
    for (const TGopEntry& gop : ListGops(a.Stream->Headers())) {
        // Each GOP's boundary is the cut position of its first listed picture.
        gops.push_back(*positions.At(gop.Picture));
    }
    ASSERT_EQ(gops.size(), 9u);
    // The file size becomes the tenth boundary, so ToGop 10 indexes the end of the file.
    gops.push_back(static_cast<int64_t>(bytes_.size()));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args);
        const TCliResult run = Run("cut sample.m2v " + c.Args + " -o out.m2v --force");
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        // GOP numbers start at 1, hence the minus 1 on both indexes.
        EXPECT_EQ(ReadFileBytes(dir_.File("out.m2v")), Slice(gops[c.FromGop - 1], gops[c.ToGop - 1]));
    }

    // Each refusal exits with 1 and prints this exact message. From GOP 3 to time code 00:00:00:00
    // ends at GOP 1, before the start. Equal time codes both resolve to GOP 4, which leaves
    // nothing between them.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"--from-gop 10 --to end", "GOP 10 does not exist: sample.m2v has 9 GOPs.\n"},
        {"--from-gop 3 --to-gop 2", "The range from GOP 3 to GOP 2 is empty.\n"},
        {"--from-gop 3 --to-time 00:00:00:00", "The range from GOP 3 to time code 00:00:00:00 is empty.\n"},
        {"--from-time 00:00:01:09 --to-time 00:00:01:09",
         "The range from time code 00:00:01:09 to time code "
         "00:00:01:09 is empty.\n"},
    };
    for (const auto& [args, message] : refused) {
        const TCliResult run = Run("cut sample.m2v " + args + " -o refused.m2v");
        EXPECT_EQ(run.ExitCode, 1) << args;
        EXPECT_EQ(run.Err, message);
    }
    // Each exits with 2: two start options, a missing start, a missing finish, a one-digit hour
    // field, 60 in the seconds field, and --drop-leading-b on a cut without --playable.
    for (const char* args :
         {"--from 1 --from-gop 1 --to end", "--to end", "--from 1", "--from-time 1:00:00:00 --to end",
          "--from-time 00:00:60:00 --to end", "--from 1 --to end --drop-leading-b"}) {
        EXPECT_EQ(Run(std::string("cut sample.m2v -o usage.m2v ") + args).ExitCode, 2) << args;
    }
    // Neither refusals nor usage errors leave a file behind.
    EXPECT_FALSE(fs::exists(dir_.File("refused.m2v")));
    EXPECT_FALSE(fs::exists(dir_.File("usage.m2v")));
}

// Every writer refuses an existing file without --force, naming it; split-gops -d writes elsewhere.
TEST_F(CliTools, ExistingTargetsAreReplacedOnlyWithForce) {
    const std::vector<uint8_t> old{1, 2, 3};
    for (const std::string command :
         {"cut sample.m2v --from 1 --to 13 -o taken.m2v", "report display-order sample.m2v -o taken.m2v",
          "correct sample.m2v -o taken.m2v"}) {
        SCOPED_TRACE(command);
        // The target is rewritten each round because the previous round's --force run replaced it.
        WriteFileBytes(dir_.File("taken.m2v"), old);
        TCliResult run = Run(command);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, "File taken.m2v exists! Use --force to overwrite it.\n");
        EXPECT_EQ(ReadFileBytes(dir_.File("taken.m2v")), old);
        run = Run(command + " --force");
        // With --force each of the three writers succeeds.
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
    }
    // An existing device as target is not refused.
    EXPECT_EQ(Run("report display-order sample.m2v -o /dev/null").ExitCode, 0);

    WriteFileBytes(dir_.File("sample_GOP00004.m2v"), old);
    TCliResult run = Run("split-gops sample.m2v");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("File sample_GOP00004.m2v exists! Use --force to overwrite it.\n"),
              std::string::npos)
        << run.Err;
    // The existing piece 4 is found before anything is written, so piece 1 never appears.
    EXPECT_FALSE(fs::exists(dir_.File("sample_GOP00001.m2v")));
    run = Run("split-gops sample.m2v --force");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // With --force, piece 4 is replaced by its GOP.
    EXPECT_NE(ReadFileBytes(dir_.File("sample_GOP00004.m2v")), old);

    fs::create_directory(dir_.File("pieces"));
    run = Run("split-gops sample.m2v -d pieces");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    std::vector<uint8_t> joined;
    for (int g = 1; g <= 9; ++g) {
        // With -d, the pieces land in the given folder under the same names.
        const auto piece = ReadFileBytes(GopPieceName(dir_.File("sample.m2v"), g, dir_.File("pieces")));
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(joined, bytes_);
    run = Run("split-gops sample.m2v -d missing");
    EXPECT_EQ(run.ExitCode, 1);
    // A missing -d folder exits with 1 and this exact message.
    EXPECT_EQ(run.Err, "The folder missing is not found.\n");
}

// A stream in a folder it may not write (a read-only archive) is split into another folder, and
// nothing is left beside it.
TEST_F(CliTools, SplitGopsOfAReadOnlyFolderWritesIntoAnother) {
    fs::create_directory(dir_.File("archive"));
    fs::create_directory(dir_.File("pieces"));
    fs::copy_file(dir_.File("sample.m2v"), dir_.File("archive/sample.m2v"));
    // No write permission for anyone on archive, so no piece could be written beside the stream
    // there.
    fs::permissions(dir_.File("archive"), fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir_.File("pieces"), fs::perms::all);
    // A privileged user bypasses permission bits, so the run must happen as an ordinary user;
    // without one the test is skipped.
    const std::optional<std::string> outcome = RunUnprivileged([&] {
        const TCliResult run = Run("split-gops archive/sample.m2v -d pieces");
        // The exit code goes on the first line, so one string carries everything back from the
        // unprivileged run.
        return std::to_string(run.ExitCode) + "\n" + run.Out + run.Err;
    });
    if (!outcome) {
        GTEST_SKIP() << "can not run as an ordinary user here";
    }
    // The run must have exited with 0.
    EXPECT_EQ(outcome->substr(0, 2), "0\n") << *outcome;
    std::vector<uint8_t> joined;
    for (int g = 1; g <= 9; ++g) {
        // Pieces are named after the stream's file name only, not its folder.
        const auto piece = ReadFileBytes(GopPieceName("sample.m2v", g, dir_.File("pieces")));
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(joined, bytes_);
    // The archive still holds just the copied stream.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.File("archive")), fs::directory_iterator()), 1);
}

// Playable pieces of real streams decode without a complaint. Decoders skip the leading B pictures of
// a GOP marked broken_link, so both ways a piece of an open GOP shows 2 pictures fewer.
TEST_F(CliTools, PlayablePiecesDecodeAllTheirPictures) {
    if (!HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    WriteFileBytes(dir_.File("oneseq.m2v"),
                   WithOneSequenceHeader(
                       ReadFileBytes(std::string(VELMORA_SOURCE_DIR) + "/tests/data/pal_gop_seq.m2v")));
    struct TCase {
        std::string Stream;
        std::string Options;
        std::vector<int64_t> Pictures;  // per piece
    };
    // sample.m2v's GOPs of 10, 12 and 6 pictures decode as 10 and 4 once the two leading B
    // pictures of each open GOP are skipped, with or without --drop-leading-b. oneseq.m2v's pieces
    // follow the same rule.
    const std::vector<TCase> cases = {
        {"sample.m2v", "", {10, 10, 10, 10, 10, 10, 10, 10, 4}},
        {"sample.m2v", "--drop-leading-b", {10, 10, 10, 10, 10, 10, 10, 10, 4}},
        {"oneseq.m2v", "", {10, 10, 10}},
        {"oneseq.m2v", "--drop-leading-b", {10, 10, 10}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stream + " " + c.Options);
        const TCliResult run = Run("split-gops " + c.Stream + " --playable --force " + c.Options);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        for (size_t g = 0; g < c.Pictures.size(); ++g) {
            // Pieces are numbered from 1.
            const TDecoded decoded = Decode(GopPieceName(dir_.File(c.Stream), static_cast<int64_t>(g) + 1));
            EXPECT_EQ(decoded.Errors, "") << "piece " << g + 1;
            EXPECT_EQ(decoded.Pictures, c.Pictures[g]) << "piece " << g + 1;
        }
    }

    // A cut from a B picture of GOP 2 starts at its I picture (picture 11) and runs to GOP 4.
    TCliResult run = Run("cut sample.m2v --from 13 --to 35 --playable -o piece.m2v");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')),
              "The cut starts at picture 11, the I picture of its GOP, instead of picture 13.");
    TDecoded decoded = Decode(dir_.File("piece.m2v"));
    EXPECT_EQ(decoded.Errors, "");
    // Pictures 11 to 34 are GOPs 2 and 3, 24 pictures; GOP 2 loses its two leading B pictures,
    // leaving 22.
    EXPECT_EQ(decoded.Pictures, 22);
    // From GOP 2 to the end is 10 decoded pictures of GOP 2 plus all 12 of GOP 3.
    run = Run("cut oneseq.m2v --from-gop 2 --to end --playable --drop-leading-b -o piece.m2v --force");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    decoded = Decode(dir_.File("piece.m2v"));
    EXPECT_EQ(decoded.Errors, "");
    EXPECT_EQ(decoded.Pictures, 22);  // GOP 3 keeps its B pictures: GOP 2 is there
}

}  // namespace
}  // namespace velmora::test
