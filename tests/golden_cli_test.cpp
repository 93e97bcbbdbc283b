// velmora-cli's output on the committed sample streams against the golden files of tests/golden,
// which only tests/golden/update-golden rewrites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// The source tree comes from the VELMORA_SOURCE_DIR macro, so goldens, cases and samples are read
// from it wherever the test binary runs.
const std::filesystem::path kSourceDir = VELMORA_SOURCE_DIR;
const std::filesystem::path kGoldenDir = kSourceDir / "tests" / "golden";

// One line of the cases file: Output names the golden file and the test instance, and Args is the
// rest of the line, handed to the command as one string.
struct TGoldenCase {
    std::string Output;  // golden file name
    std::string Args;
};

// Lets GoogleTest print a case by its golden file name in messages instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const TGoldenCase& c) {
    return out << c.Output;
}

std::vector<TGoldenCase> GoldenCases() {
    std::vector<TGoldenCase> cases;
    std::ifstream in(kGoldenDir / "cases");
    std::string line;
    // Blank lines and lines starting with '#' are skipped. The first space splits the name from
    // the arguments, so "a.txt -x 1" gives Output "a.txt" and Args "-x 1". A line without a space
    // gets empty Args, and a missing cases file yields no cases.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t space = line.find(' ');
        cases.push_back({line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1)});
    }
    return cases;
}

// A fresh folder with the sample streams, as update-golden prepares for every case.
void CopySamples(const test::TempDir& dir) {
    std::filesystem::copy_file(kSourceDir / "samples" / "sample.m2v", dir.path() / "sample.m2v");
    // Only .m2v and .m1v files directly in tests/data are copied; other files and subfolders are
    // left out.
    for (const auto& entry : std::filesystem::directory_iterator(kSourceDir / "tests" / "data")) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".m2v" || extension == ".m1v") {
            std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
        }
    }
}

class GoldenCli : public testing::TestWithParam<TGoldenCase> {};

TEST_P(GoldenCli, OutputEqualsTheGoldenFile) {
    const TGoldenCase& c = GetParam();
    // Each case gets its own temporary folder and copies, so files one run leaves cannot change
    // another case's output.
    const test::TempDir dir;
    CopySamples(dir);
    const test::TCliResult result = test::RunCli(VELMORA_CLI_PATH, dir.path().string(), c.Args);
    // Stopping here shows the command's error stream instead of a comparison against the output of
    // a failed run.
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_TRUE(test::MatchesGolden(result.Out, kGoldenDir / c.Output))
        << "velmora-cli " << c.Args
        << "\n(rebuild with tests/golden/update-golden only after a deliberate change, and read the diff)";
}

// Test names may hold only letters, digits and underscores, so every other character of the golden
// file name becomes an underscore.
INSTANTIATE_TEST_SUITE_P(Samples, GoldenCli, testing::ValuesIn(GoldenCases()), [](const auto& info) {
    std::string name = info.param.Output;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
});

TEST(GoldenCli, EveryCaseHasAGoldenFileAndEveryGoldenFileACase) {
    std::vector<std::string> listed;
    for (const TGoldenCase& c : GoldenCases()) {
        listed.push_back(c.Output);
    }
    // Without this check, an unreadable or empty cases file would let both loops below pass
    // without checking anything.
    ASSERT_FALSE(listed.empty());
    for (const auto& entry : std::filesystem::directory_iterator(kGoldenDir)) {
        const std::string name = entry.path().filename().string();
        // statistics/ holds files its own script computes from the definitions, not command outputs.
        if (name != "cases" && name != "update-golden" && name != "README.md" && name != "statistics") {
            EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << " has no case";
        }
    }
    for (const std::string& name : listed) {
        EXPECT_TRUE(std::filesystem::exists(kGoldenDir / name)) << name;
    }
}

}  // namespace
}  // namespace velmora
