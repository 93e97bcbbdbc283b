// velmora-cli headers and report: exit statuses, messages and report files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::RunCli;
using test::ShellQuote;
using test::TCliResult;

// Fixture giving each test a fresh TempDir holding a copy of samples/sample.m2v; the tests pass
// bare relative names such as "sample.m2v" and "out.txt" and expect them inside that folder.
class CliHeadersReport : public testing::Test {
  protected:
    void SetUp() override {
        // copy_file fails if the target already exists, so this relies on each test starting with
        // a new, empty TempDir.
        std::filesystem::copy_file(std::filesystem::path(VELMORA_SOURCE_DIR) / "samples" / "sample.m2v",
                                   dir_.path() / "sample.m2v");
    }
    TCliResult Run(const std::string& args) const {
        return RunCli(VELMORA_CLI_PATH, dir_.path().string(), args);
    }
    // Turns the file's bytes into a string so it can be compared byte for byte with captured
    // standard output, "\r\n" endings included.
    std::string FileText(const std::string& name) const {
        const std::vector<uint8_t> bytes = test::ReadFileBytes(dir_.File(name));
        return std::string(bytes.begin(), bytes.end());
    }
    // Counts only the folder's direct entries, subfolders included, without recursing.
    size_t FilesInFolder() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_.path()), {}));
    }

    test::TempDir dir_;
};

// Each argument list must be rejected as a usage error: exit status 2 and nothing on standard
// output. The list covers --first of 0 or below, --count of 0 or above 2000, an unknown --mode, a
// missing stream argument, and report without a usable kind.
TEST_F(CliHeadersReport, BadOptionsAreUsageErrors) {
    for (const std::string args :
         {"headers sample.m2v --first 0", "headers sample.m2v --first -3", "headers sample.m2v --count 0",
          "headers sample.m2v --count 2001", "headers sample.m2v --mode fast", "headers", "report sample.m2v",
          "report gop-list sample.m2v", "report display-order sample.m2v --mode fast"}) {
        const TCliResult result = Run(args);
        EXPECT_EQ(result.ExitCode, 2) << args << "\n" << result.Err;
        EXPECT_EQ(result.Out, "") << args;
    }
}

// The stream has 228 header entries, so --first 228 asks for the last one and --count 2000 is the
// largest count accepted. The page then holds only that last entry, which prints as "FILE END".
TEST_F(CliHeadersReport, LargestPageAndFirstEntryAreAccepted) {
    const TCliResult result = Run("headers sample.m2v --first 228 --count 2000");
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, "FILE END\n");
}

// Just past the last entry and far past it: nothing on standard output, the reason on standard error.
TEST_F(CliHeadersReport, PagePastTheEndFailsWithItsReason) {
    // 229 is one past the last entry and 100000 is far past it; both must give exit status 1 and
    // the same message shape on standard error.
    for (const std::string first : {"229", "100000"}) {
        const TCliResult result = Run("headers sample.m2v --first " + first);
        EXPECT_EQ(result.ExitCode, 1) << first;
        EXPECT_EQ(result.Out, "") << first;
        EXPECT_EQ(result.Err, "There is no entry " + first + ": the stream has 228 header entries.\n");
    }
}

// In quick mode no header list is kept, so both the headers command and the frame-structure report
// must fail with status 1.
TEST_F(CliHeadersReport, QuickModeHasNoHeaderList) {
    for (const std::string args :
         {"headers sample.m2v --mode quick", "report frame-structure sample.m2v --mode quick"}) {
        const TCliResult result = Run(args);
        EXPECT_EQ(result.ExitCode, 1) << args;
        EXPECT_NE(result.Err.find("keeps no header list"), std::string::npos) << result.Err;
        EXPECT_EQ(result.Out, "") << args;
    }
}

TEST_F(CliHeadersReport, MissingStreamFails) {
    // Opening the stream fails before any report is written, so out.txt must not appear.
    for (const std::string args : {"headers nothing.m2v", "report display-order nothing.m2v -o out.txt"}) {
        const TCliResult result = Run(args);
        EXPECT_EQ(result.ExitCode, 1) << args;
        EXPECT_NE(result.Err.find("Can not open file nothing.m2v !"), std::string::npos) << result.Err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.txt")));
}

TEST_F(CliHeadersReport, ReportFileEqualsStandardOutputAndReplacesAnOldFile) {
    // The old file is 50000 bytes, far longer than a report, so any leftover 'x' bytes make the
    // FileText comparison fail unless the file is replaced whole.
    test::WriteFileBytes(dir_.File("old.txt"), std::vector<uint8_t>(50000, 'x'));
    for (const std::string kind : {"display-order", "frame-structure"}) {
        const TCliResult toStdout = Run("report " + kind + " sample.m2v");
        const TCliResult toDash = Run("report " + kind + " sample.m2v -o -");
        const TCliResult toFile = Run("report " + kind + " sample.m2v -o old.txt --force");
        ASSERT_EQ(toStdout.ExitCode, 0) << toStdout.Err;
        ASSERT_EQ(toFile.ExitCode, 0) << toFile.Err;
        EXPECT_EQ(toFile.Out, "");
        // "-o -" must write to standard output, and writing to a file must leave standard output
        // empty.
        EXPECT_EQ(toDash.Out, toStdout.Out);
        EXPECT_EQ(FileText("old.txt"), toStdout.Out);
        EXPECT_EQ(toStdout.Out.find("Information for sample.m2v - "), 0u);
        // Reports use "\r\n" line endings, so the last two bytes must be a carriage return and a
        // line feed.
        EXPECT_EQ(toStdout.Out.substr(toStdout.Out.size() - 2), "\r\n");
    }
}

TEST_F(CliHeadersReport, UnwritableReportPathFailsWithoutLeavingAFile) {
    std::filesystem::create_directory(dir_.File("folder"));
    // The subfolder is created before counting, so it is already part of before.
    const size_t before = FilesInFolder();
    // Each target is paired with the system error text expected on standard error: a missing
    // parent folder, and a path that is a folder.
    const std::vector<std::pair<std::string, std::string>> targets = {
        {dir_.File("missing/report.txt"), "No such file or directory"},
        {dir_.File("folder"), "Is a directory"},
    };
    for (const auto& [target, reason] : targets) {
        // ShellQuote keeps the temporary path as one argument even if it holds spaces or shell
        // characters.
        const TCliResult result = Run("report display-order sample.m2v -o " + ShellQuote(target));
        EXPECT_EQ(result.ExitCode, 1) << target;
        EXPECT_NE(result.Err.find(target), std::string::npos) << result.Err;
        EXPECT_NE(result.Err.find(reason), std::string::npos) << result.Err;
    }
    // Only the analysis cache of the run joined the folder.
    EXPECT_EQ(FilesInFolder(), before + 1);
    // The cache takes the stream's name plus ".vnf".
    EXPECT_TRUE(std::filesystem::exists(dir_.File("sample.m2v.vnf")));
    // A failed write must leave nothing inside the folder that was named as the target.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.File("folder")));
}

// A report never replaces the stream it describes, whatever name it is reached by.
TEST_F(CliHeadersReport, ReportOntoTheStreamIsRefused) {
    // The hard link shares the stream's data under another name, and the symlink points to it by a
    // relative name, so refusing these targets needs a check on the file itself, not a comparison
    // of names.
    std::filesystem::create_hard_link(dir_.File("sample.m2v"), dir_.File("hard.m2v"));
    std::filesystem::create_symlink("sample.m2v", dir_.File("soft.m2v"));
    const std::vector<uint8_t> stream = test::ReadFileBytes(dir_.File("sample.m2v"));
    // "./sample.m2v" names the stream by a different spelling of the same path.
    for (const std::string target : {"sample.m2v", "./sample.m2v", "hard.m2v", "soft.m2v"}) {
        const TCliResult result = Run("report display-order sample.m2v -o " + target);
        EXPECT_EQ(result.ExitCode, 1) << target;
        // The message repeats the target exactly as it was given on the command line.
        EXPECT_EQ(result.Err, "Can not write " + target + ": the target is the source file itself\n");
    }
    // The stream's bytes must be unchanged, and the symlink must still be a symlink rather than a
    // regular file.
    EXPECT_EQ(test::ReadFileBytes(dir_.File("sample.m2v")), stream);
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("soft.m2v")));
}

}  // namespace
}  // namespace velmora
