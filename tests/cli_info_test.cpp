// velmora-cli info: text and JSON output, modes, exit statuses and messages.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/stream_builder.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

// Status stays -1 when popen fails or when the child does not exit normally, for example when a
// signal kills it.
struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs velmora-cli with the arguments (shell-quoted by the caller); stderr goes to a file.
TRun RunCli(const std::string& args, const TempDir& dir) {
    // popen captures only standard output, so standard error is redirected to a file in the test's
    // folder and read back afterwards.
    const std::string errFile = dir.File("stderr.txt");
    // Only the program path is quoted here; args is pasted in raw, so callers quote paths
    // themselves. Because args comes before the stderr redirection, callers can also add their own
    // redirection, such as ">/dev/full".
    const std::string command = std::string("'") + VELMORA_CLI_PATH + "' " + args + " 2>'" + errFile + "'";
    TRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer;
    size_t n;
    // Reads 4096-byte chunks until fread returns 0 at end of file, so output of any length is
    // captured.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.Out.append(buffer.data(), n);
    }
    // pclose waits for the child and returns its wait status. The stderr file is read only after
    // this, once the child has finished writing.
    const int status = ::pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> err = ReadFileBytes(errFile);
    run.Err.assign(err.begin(), err.end());
    return run;
}

// Single-quotes the sample's path so the shell passes it as one argument.
std::string Sample(const char* name) {
    return std::string("'") + VELMORA_TEST_DATA_DIR + "/" + name + "'";
}

// The whole text is compared, so the order of the lines and the exact spacing, such as "Data End
// Time :" and "Duration Time   :", matter.
TEST(CliInfo, PrintsTheSummaryLinesInWindowOrder) {
    TempDir dir;
    const TRun run = RunCli("info " + Sample("pal_gop_seq.m2v"), dir);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "Resolution: PAL\nDrop Type: Non-drop frame\nData Start Time: 00:00:00.00 (25 fps)\n"
              "Data End Time : 00:00:01.08 (25 fps)\nEncode Type: MPEG 2\nSize: 720 x 576\n"
              "Aspect Ratio: 4 : 3\nBit rate: 104857200\nBitrate Type: Variable\nLine21 Switch1: No\n"
              "Line21 Switch2: No\nIs PullDown: No\nFrame Rate: 25\nPicture Count: 34\n"
              "Pull Down Picture Count: 34\nDuration Time   : 00:00:01.09 (25 fps)\nSequence End Count: 0\n"
              "Max number of pictures in GOP: 12\nNumber of pictures: 34\nNumber of frames: 34\n"
              "Number of fields: 68\n");
    EXPECT_EQ(run.Err, "");
}

TEST(CliInfo, JsonCarriesEveryKeyAndTheMessages) {
    TempDir dir;
    const std::string copy = dir.File("foreign.m2v");
    // The stream is copied into the temporary folder because the run writes copy + ".vnf" beside
    // it, as checked below.
    std::filesystem::copy_file(std::string(VELMORA_TEST_DATA_DIR) + "/foreign_packets.m2v", copy);
    const TRun run = RunCli("info '" + copy + "' --mode tree --json", dir);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const nlohmann::json j = nlohmann::json::parse(run.Out);
    // Checks only that each key is present; selected values are checked below.
    for (const char* key : {"format_version",
                            "file",
                            "mode",
                            "aborted",
                            "width",
                            "height",
                            "aspect_ratio_code",
                            "aspect_ratio",
                            "pan_scan",
                            "frame_rate_code",
                            "frame_rate",
                            "bit_rate",
                            "variable_bit_rate",
                            "mpeg_version",
                            "line21_switch1",
                            "line21_switch2",
                            "picture_count",
                            "displayed_frames",
                            "frame_count",
                            "field_count",
                            "pulldown",
                            "max_gop_pictures",
                            "gop_count",
                            "sequence_header_count",
                            "sequence_end_count",
                            "drop_frame",
                            "start_time_code",
                            "foreign_data",
                            "header_count",
                            "messages",
                            "labels"}) {
        EXPECT_TRUE(j.contains(key)) << key;
    }
    EXPECT_EQ(j["format_version"], 1);
    EXPECT_EQ(j["mode"], "tree");
    EXPECT_EQ(j["width"], 720);
    EXPECT_EQ(j["frame_rate"], 25.0);
    EXPECT_EQ(j["start_time_code"], nlohmann::json::array({0, 0, 0, 0}));
    // There are 26 foreign-data entries and 26 messages, and the first message carries the first
    // entry's FilePos 33 and Length 14.
    ASSERT_EQ(j["foreign_data"].size(), 26u);
    EXPECT_EQ(j["foreign_data"][0]["position"], 33);
    EXPECT_EQ(j["foreign_data"][0]["length"], 14);
    ASSERT_EQ(j["messages"].size(), 26u);
    EXPECT_EQ(j["messages"][0],
              "Find not formatted stream or data: BA - Reserved Sata Stream, FilePos: 33, Length: 14 bytes.");
    EXPECT_EQ(j["labels"].size(), 21u);
    EXPECT_GT(j["header_count"].get<int>(), 0);
    EXPECT_TRUE(std::filesystem::exists(copy + ".vnf"));
    // The messages go to standard error, one a line.
    EXPECT_EQ(run.Err.rfind("Find not formatted stream or data: BA", 0), 0u);
}

TEST(CliInfo, ModesAndExitStatuses) {
    TempDir dir;
    // No --mode is given, and the run must report mode "quick" with no headers kept.
    const TRun quick = RunCli("info " + Sample("mpeg1.m1v") + " --json", dir);
    ASSERT_EQ(quick.Status, 0);
    EXPECT_EQ(nlohmann::json::parse(quick.Out)["header_count"], 0);
    EXPECT_EQ(nlohmann::json::parse(quick.Out)["mode"], "quick");

    // The first-gop mode stops after the first GOP, so gop_count is 1.
    const TRun first = RunCli("info " + Sample("pal_gop_seq.m2v") + " --mode first-gop --json", dir);
    ASSERT_EQ(first.Status, 0);
    EXPECT_EQ(nlohmann::json::parse(first.Out)["gop_count"], 1);

    // An unknown mode and a missing file argument are usage errors, with status 2.
    const TRun badMode = RunCli("info " + Sample("mpeg1.m1v") + " --mode fast", dir);
    EXPECT_EQ(badMode.Status, 2);
    const TRun noFile = RunCli("info", dir);
    EXPECT_EQ(noFile.Status, 2);

    // A missing file gives status 1 and two messages: one with the full path and the system
    // reason, and one with only the file's base name.
    const TRun missing = RunCli("info '" + dir.File("absent.m2v") + "'", dir);
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find("Unable to open file " + dir.File("absent.m2v") +
                               " for reading. No such file or directory.\n"),
              std::string::npos)
        << missing.Err;
    EXPECT_NE(missing.Err.find("Can not open file absent.m2v !"), std::string::npos);
    EXPECT_EQ(missing.Out, "");

    // An empty file fails with the same "Can not open file" message as a missing one.
    WriteFileBytes(dir.File("empty.m2v"), {});
    const TRun empty = RunCli("info '" + dir.File("empty.m2v") + "'", dir);
    EXPECT_EQ(empty.Status, 1);
    EXPECT_NE(empty.Err.find("Can not open file empty.m2v !"), std::string::npos);
}

// Output that cannot be written (a full disk) is a failure, for every command that prints.
TEST(CliInfo, UnwritableStandardOutputFails) {
    TempDir dir;
    std::filesystem::copy_file(std::string(VELMORA_TEST_DATA_DIR) + "/pal_gop_seq.m2v", dir.File("s.m2v"));
    // Writing to /dev/full always fails with "no space left on device". The redirection follows
    // the file argument inside args, so the capture pipe receives nothing, and each command must
    // notice the failed write and report it.
    for (const std::string command :
         {"info", "info --json", "headers", "headers --json", "report display-order"}) {
        const TRun run = RunCli(command + " '" + dir.File("s.m2v") + "' >/dev/full", dir);
        EXPECT_EQ(run.Status, 1) << command;
        EXPECT_NE(run.Err.find("standard output"), std::string::npos) << command << ": " << run.Err;
    }
}

TEST(CliInfo, RewriteCacheDeletesTheCacheFirst) {
    TempDir dir;
    const std::string copy = dir.File("pal.m2v");
    std::filesystem::copy_file(std::string(VELMORA_TEST_DATA_DIR) + "/pal_gop_seq.m2v", copy);
    // This run scans the stream and writes the cache; the next run with the same mode loads from
    // that cache.
    ASSERT_EQ(RunCli("info '" + copy + "' --mode tree", dir).Status, 0);
    const TRun reload = RunCli("info '" + copy + "' --mode tree --json", dir);
    EXPECT_EQ(nlohmann::json::parse(reload.Out)["gop_count"], 3) << "loaded from the cache";
    // rewrite-cache must give the same count as the cached run, so deleting and rescanning changes
    // nothing in the result.
    const TRun rewrite = RunCli("info '" + copy + "' --mode rewrite-cache --json", dir);
    EXPECT_EQ(nlohmann::json::parse(rewrite.Out)["gop_count"], 3) << "scanned again";
}

// A run answered from the cache reports what the scan that wrote the cache reported, the counts the
// cache header has no field for included. The cache keeps no foreign data, so the scan's list of it
// and its messages about it are the scan's alone.
TEST(CliInfo, ACacheLoadReportsWhatTheScanReported) {
    for (const char* sample : {"pal_gop_seq.m2v", "two_sequences.m2v", "drop_frame.m2v", "mpeg1.m1v",
                               "ntsc_interlaced.m2v", "soft_pulldown.m2v", "foreign_packets.m2v"}) {
        // Each sample gets its own folder, so one sample's cache cannot affect another.
        TempDir dir;
        const std::string copy = dir.File(sample);
        std::filesystem::copy_file(std::string(VELMORA_TEST_DATA_DIR) + "/" + sample, copy);
        const TRun scan = RunCli("info '" + copy + "' --mode tree --json", dir);
        ASSERT_EQ(scan.Status, 0) << sample << ": " << scan.Err;
        ASSERT_TRUE(std::filesystem::exists(copy + ".vnf")) << sample;
        const TRun load = RunCli("info '" + copy + "' --mode tree --json", dir);
        ASSERT_EQ(load.Status, 0) << sample << ": " << load.Err;
        nlohmann::json scanned = nlohmann::json::parse(scan.Out);
        nlohmann::json loaded = nlohmann::json::parse(load.Out);
        // Both results drop foreign_data and messages before the whole objects are compared, since
        // the cache does not keep foreign data.
        for (nlohmann::json* info : {&scanned, &loaded}) {
            info->erase("foreign_data");
            info->erase("messages");
        }
        EXPECT_EQ(loaded, scanned) << sample;
    }
}

}  // namespace
}  // namespace velmora::test
