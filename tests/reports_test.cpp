/*
 * Checks the two text reports made from a parsed header list, and the saving of those reports to
 * files. Helpers append GOP and picture records to a THeaderList. DisplayOrder and FrameStructure
 * render each report into a string stream, so tests compare the exact text, CRLF line ends
 * included. Display Order lists each picture's display index per GOP; Frame Structure gives one
 * letter per picture coding type. The file tests compare saved files with the same in-memory text
 * and check what is left on disk after success and after each kind of failure.
 */
#include "present/reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "analysis/header_kinds.h"
#include "analysis/records.h"
#include "settings/processing_mode.h"
#include "support/analyser_run.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// The reports print the GOP number given here; the other fields of the record stay zeroed.
void AddGop(THeaderList& headers, int32_t gop_number) {
    TGopHeaderRecord gop{};
    gop.start_code = 184;
    gop.gop_number = gop_number;
    headers.Append(kind::GopHeader, gop);
}

// Coding type 1 is printed as I, 2 as P and 3 as B, as the expected reports below show.
void AddPicture(THeaderList& headers, int32_t picture_coding_type, int32_t display_index) {
    TPictureHeaderRecord picture{};
    picture.picture_coding_type = picture_coding_type;
    picture.display_index = display_index;
    headers.Append(kind::PictureHeader, picture);
    // Entries of other kinds around the pictures are passed over by both reports.
    TPictureCodingExtensionRecord extension{};
    extension.picture_structure = 3;
    headers.Append(kind::PictureCodingExtension, extension);
    headers.AppendEmpty(kind::PictureData);
}

// Two GOPs of I B B P, display indexes 2, 0, 1, 3 and 6, 4, 5, 7.
THeaderList TwoGops() {
    THeaderList headers;
    headers.AppendEmpty(kind::SequenceHeader);
    headers.AppendEmpty(kind::SequenceExtension);
    // GOP numbers are g + 1, and display indexes run 4g + 2, 4g, 4g + 1, 4g + 3, so the second GOP
    // gets 6, 4, 5, 7.
    for (int32_t g = 0; g < 2; ++g) {
        AddGop(headers, g + 1);
        AddPicture(headers, 1, 4 * g + 2);
        AddPicture(headers, 3, 4 * g + 0);
        AddPicture(headers, 3, 4 * g + 1);
        AddPicture(headers, 2, 4 * g + 3);
    }
    headers.AppendEmpty(kind::SequenceEnd);
    headers.AppendEmpty(kind::FileEnd);
    return headers;
}

// The default name contains backslashes, so the title shows that the name is written without
// change.
std::string DisplayOrder(const THeaderList& headers, const std::string& name = "C:\\v\\a.m2v") {
    std::ostringstream out;
    WriteDisplayOrderReport(headers, name, out);
    return out.str();
}

std::string FrameStructure(const THeaderList& headers, const std::string& name = "C:\\v\\a.m2v") {
    std::ostringstream out;
    WriteFrameStructureReport(headers, name, out);
    return out.str();
}

// Reads the file back as raw bytes, so a saved report must match the in-memory text byte for byte.
std::string FileText(const std::string& path) {
    const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Display indexes are listed in the stream order of the pictures, not sorted; the frame structure
// pads the GOP number to six digits.
TEST(Reports, TwoGopsOfIbbp) {
    const THeaderList headers = TwoGops();
    EXPECT_EQ(DisplayOrder(headers),
              "Information for C:\\v\\a.m2v - Display Order.\r\n"
              "GOP1  2, 0, 1, 3\r\n"
              "GOP2  6, 4, 5, 7\r\n");
    EXPECT_EQ(FrameStructure(headers),
              "Information for C:\\v\\a.m2v - Frame Structure.\r\n"
              "GOP 000001  IBBP\r\n"
              "GOP 000002  IBBP\r\n");
}

// With no GOP header the report is the title line alone, both for a list with other entries and
// for an empty list.
TEST(Reports, ListWithoutGopsGivesTheTitleOnly) {
    THeaderList headers;
    headers.AppendEmpty(kind::SequenceHeader);
    headers.AppendEmpty(kind::SequenceExtension);
    EXPECT_EQ(DisplayOrder(headers, "s.m2v"), "Information for s.m2v - Display Order.\r\n");
    EXPECT_EQ(FrameStructure(headers, "s.m2v"), "Information for s.m2v - Frame Structure.\r\n");
    EXPECT_EQ(DisplayOrder(THeaderList{}, "x.m2v"), "Information for x.m2v - Display Order.\r\n");
    EXPECT_EQ(FrameStructure(THeaderList{}, "x.m2v"), "Information for x.m2v - Frame Structure.\r\n");
}

// An empty GOP gives "GOP5" with nothing after it in the display order, but keeps the two trailing
// spaces in the frame structure. Types 0 and 7 print no letter, so four pictures give "IB" while
// all four display indexes are listed.
TEST(Reports, EmptyGopsWideNumbersAndUnknownPictureTypes) {
    THeaderList headers;
    AddGop(headers, 5);
    AddGop(headers, 1234567);  // seven digits: written in full
    AddPicture(headers, 1, 0);
    AddPicture(headers, 0, 1);  // unknown type: its index counts, no letter
    AddPicture(headers, 7, 2);
    AddPicture(headers, 3, 3);
    AddGop(headers, 9);  // empty GOP at the end
    EXPECT_EQ(DisplayOrder(headers, "s.m2v"),
              "Information for s.m2v - Display Order.\r\n"
              "GOP5\r\n"
              "GOP1234567  0, 1, 2, 3\r\n"
              "GOP9\r\n");
    EXPECT_EQ(FrameStructure(headers, "s.m2v"),
              "Information for s.m2v - Frame Structure.\r\n"
              "GOP 000005  \r\n"
              "GOP 1234567  IB\r\n"
              "GOP 000009  \r\n");
}

// Pictures before the first GOP are written onto the title line itself: two spaces and then the
// index in the display order, the bare letter in the frame structure.
TEST(Reports, PicturesBeforeTheFirstGopJoinTheTitleLine) {
    THeaderList headers;
    AddPicture(headers, 2, 4);
    AddGop(headers, 1);
    AddPicture(headers, 1, 0);
    EXPECT_EQ(DisplayOrder(headers, "s.m2v"),
              "Information for s.m2v - Display Order.  4\r\n"
              "GOP1  0\r\n");
    EXPECT_EQ(FrameStructure(headers, "s.m2v"),
              "Information for s.m2v - Frame Structure.P\r\n"
              "GOP 000001  I\r\n");
}

// The name is copied byte for byte, with no check or conversion of its encoding.
TEST(Reports, FileNameBytesAreWrittenAsGiven) {
    const std::string name = "/v/caf\xC3\xA9 \xE9.m2v";  // UTF-8 and a stray Latin-1 byte
    EXPECT_EQ(FrameStructure(THeaderList{}, name), "Information for " + name + " - Frame Structure.\r\n");
}

TEST(ReportFiles, SavedFilesHoldTheReportAndReplaceAnOldOne) {
    test::TempDir dir;
    const std::string display = dir.File("display.txt");
    const std::string frames = dir.File("frames.txt");
    // The old file is 100000 bytes, far longer than the report, so the equality below shows it is
    // replaced whole rather than overwritten from its start.
    test::WriteFileBytes(display, std::vector<uint8_t>(100000, 'x'));
    const THeaderList headers = TwoGops();
    SaveDisplayOrderReport(headers, "C:\\v\\a.m2v", display);
    SaveFrameStructureReport(headers, "C:\\v\\a.m2v", frames);
    EXPECT_EQ(FileText(display), DisplayOrder(headers));
    EXPECT_EQ(FileText(frames), FrameStructure(headers));
    // Nothing but the two reports is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// Saving through a link writes the report into the file it points to, and the link stays a link
// rather than being replaced by a regular file.
TEST(ReportFiles, SymbolicLinkKeepsPointingAtTheNewReport) {
    test::TempDir dir;
    const std::string target = dir.File("real.txt");
    const std::string link = dir.File("link.txt");
    test::WriteFileBytes(target, {'o', 'l', 'd'});
    std::filesystem::create_symlink(target, link);
    SaveFrameStructureReport(TwoGops(), "a.m2v", link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(FileText(target), FrameStructure(TwoGops(), "a.m2v"));
}

// Passes when saving throws std::runtime_error whose message names both the file and the system's
// reason; returning normally is recorded as a failure.
void ExpectFailure(const std::string& fileName, const std::string& reason) {
    try {
        SaveDisplayOrderReport(TwoGops(), "a.m2v", fileName);
        ADD_FAILURE() << "no error for " << fileName;
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(fileName), std::string::npos) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
}

// Neither a missing folder nor a folder as the target may leave anything behind: the folder stays
// empty and the temp folder holds only it.
TEST(ReportFiles, UnwritableTargetsNameTheFileAndTheReasonAndLeaveNoFile) {
    test::TempDir dir;
    ExpectFailure(dir.File("missing/report.txt"), "No such file or directory");
    std::filesystem::create_directory(dir.File("folder"));
    ExpectFailure(dir.File("folder"), "Is a directory");
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// On Linux, /dev/full accepts the open but every write fails with no space left, so this reaches
// the write error path; the test is skipped where the device is absent.
TEST(ReportFiles, WriteErrorOfADeviceIsReported) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    ExpectFailure("/dev/full", "No space left on device");
    // The device must still be a character device afterwards, not replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// The report's title line alone is longer than 20 bytes, so the write fails partway while the old
// three-byte report must survive unchanged.
TEST(ReportFiles, FailedWriteKeepsTheOldReportAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const std::string report = dir.File("report.txt");
    test::WriteFileBytes(report, {'o', 'l', 'd'});
    {
        test::FileSizeLimit limit(20);
        ExpectFailure(report, "File too large");
    }
    EXPECT_EQ(FileText(report), "old");
    // One entry left means no temporary file stays beside the report.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The frame structure of the bundled stream is checked in full, and its title uses the file name
// the analyser reports.
TEST(ReportFiles, AnalyserWritesItsReportsTitledWithItsFileName) {
    const std::string stream = VELMORA_TEST_DATA_DIR "/pal_gop_seq.m2v";
    test::TAnalysed run = test::AnalyseFile(stream, kShowExtendedTreeMode);
    test::TempDir dir;
    SaveFrameStructureReport(run.Stream->Headers(), run.Stream->FileName(), dir.File("frames.txt"));
    SaveDisplayOrderReport(run.Stream->Headers(), run.Stream->FileName(), dir.File("display.txt"));
    EXPECT_EQ(FileText(dir.File("frames.txt")), "Information for " + stream +
                                                    " - Frame Structure.\r\n"
                                                    "GOP 000001  IPBBPBBPBB\r\n"
                                                    "GOP 000002  IBBPBBPBBPBB\r\n"
                                                    "GOP 000003  IBBPBBPBBPBB\r\n");
    // Only the title line of the display order is compared: 16 is the length of "Information for "
    // and 19 that of " - Display Order." with its CRLF.
    EXPECT_EQ(FileText(dir.File("display.txt")).substr(0, 16 + stream.size() + 19),
              "Information for " + stream + " - Display Order.\r\n");
}

}  // namespace
}  // namespace velmora
