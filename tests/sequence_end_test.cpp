// Set and Delete SEQUENCE_END on the ways a file can end, their log lines, and the refusals.
#include "tools/sequence_end.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "io/file_handle.h"
#include "support/file_size_limit.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::TMessageCapture;
using test::WriteFileBytes;
using Bytes = std::vector<uint8_t>;

// Its last byte is not zero, so in each case only the appended tail decides how the file ends.
const Bytes kHead = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40};

// Takes the vector by value, so appending leaves kHead and kEnd untouched.
Bytes Plus(Bytes bytes, const Bytes& tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Holds the file content and, for Set and for Delete each run on that same content, the expected
// result and the file afterwards.
struct EndingCase {
    const char* name;
    Bytes file;
    bool setOk;
    Bytes afterSet;
    bool deleteOk;
    Bytes afterDelete;
};

// The four-byte code that Set appends and Delete removes.
const Bytes kEnd = {0x00, 0x00, 0x01, 0xB7};

class SequenceEndings : public ::testing::TestWithParam<EndingCase> {};

// Set runs first; the original content is then written again, so Delete starts from the case's
// file rather than from Set's result.
TEST_P(SequenceEndings, SetAndDeleteLookOnlyAtTheLastFourBytes) {
    const EndingCase& c = GetParam();
    TempDir dir;
    const std::string name = dir.File("movie.m2v");
    TMessageCapture log;

    WriteFileBytes(name, c.file);
    EXPECT_EQ(SetSequenceEndWithLog(name, log.Hooks()), c.setOk);
    EXPECT_EQ(ReadFileBytes(name), c.afterSet);
    ASSERT_FALSE(log.Lines().empty());
    // A file that already ends with the code is left as it is, which is a success with nothing to do.
    const bool unchanged = c.setOk && c.afterSet == c.file;
    // The first log line has three forms: the nothing-changed text for a file already ending in
    // the code, otherwise the success or the failure text.
    EXPECT_EQ(log.Lines()[0].text, unchanged
                                       ? name + " already ends with a sequence end code; nothing changed."
                                   : c.setOk ? "SEQUENCE_END code was seted."
                                             : "SEQUENCE_END code was not seted!");
    EXPECT_EQ(log.Lines()[0].colour, c.setOk ? colour::Blue : colour::Red);
    EXPECT_EQ(log.Lines()[0].kind, c.setOk ? logkind::Information : logkind::Error);

    log.Clear();
    WriteFileBytes(name, c.file);
    EXPECT_EQ(DeleteSequenceEndWithLog(name, log.Hooks()), c.deleteOk);
    EXPECT_EQ(ReadFileBytes(name), c.afterDelete);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines()[0].text,
              c.deleteOk ? "SEQUENCE_END code was deleted." : "SEQUENCE_END code was not deleted!");
    EXPECT_EQ(log.Lines()[0].colour, c.deleteOk ? colour::Blue : colour::Red);
}

// EndsWithCode: Set changes nothing and Delete leaves kHead. EndsWithTwoCodes: Delete strips only
// the last code. ShorterThanFourBytes: the two bytes are only the end of the code, so Set appends
// a full code and Delete fails. Empty: Set writes the code alone. EndsWithZeroOne: 00 01 is no
// prefix, so Set appends.
INSTANTIATE_TEST_SUITE_P(
    All, SequenceEndings,
    ::testing::Values(EndingCase{"EndsWithCode", Plus(kHead, kEnd), true, Plus(kHead, kEnd), true, kHead},
                      EndingCase{"EndsWithOtherCode", Plus(kHead, {0x00, 0x00, 0x01, 0xB3}), true,
                                 Plus(Plus(kHead, {0x00, 0x00, 0x01, 0xB3}), kEnd), false,
                                 Plus(kHead, {0x00, 0x00, 0x01, 0xB3})},
                      EndingCase{"EndsWithTwoCodes", Plus(Plus(kHead, kEnd), kEnd), true,
                                 Plus(Plus(kHead, kEnd), kEnd), true, Plus(kHead, kEnd)},
                      EndingCase{"ShorterThanFourBytes",
                                 {0x01, 0xB7},
                                 true,
                                 {0x01, 0xB7, 0x00, 0x00, 0x01, 0xB7},
                                 false,
                                 {0x01, 0xB7}},
                      EndingCase{"Empty", {}, true, kEnd, false, {}},
                      // Trailing zeros are stuffing: the appended code follows them.
                      EndingCase{"EndsWithZero", Plus(kHead, {0x00}), true, Plus(Plus(kHead, {0x00}), kEnd),
                                 false, Plus(kHead, {0x00})},
                      EndingCase{"EndsWithTwoZeros", Plus(kHead, {0x00, 0x00}), true,
                                 Plus(Plus(kHead, {0x00, 0x00}), kEnd), false, Plus(kHead, {0x00, 0x00})},
                      // An appended code would turn the prefix the file ends with into a start code.
                      EndingCase{"EndsWithPrefix", Plus(kHead, {0x00, 0x00, 0x01}), false,
                                 Plus(kHead, {0x00, 0x00, 0x01}), false, Plus(kHead, {0x00, 0x00, 0x01})},
                      EndingCase{"EndsWithZeroOne", Plus(kHead, {0x00, 0x01}), true,
                                 Plus(Plus(kHead, {0x00, 0x01}), kEnd), false, Plus(kHead, {0x00, 0x01})}),
    [](const auto& info) { return std::string(info.param.name); });

// TToolStatus is tested as a bool and also carries Ok, Unchanged and Reason; a second Set is Ok
// and Unchanged, and the file keeps a single code.
TEST(SequenceEnd, SetTwiceAppendsOnceAndDeleteTwiceRemovesBothCodes) {
    TempDir dir;
    const std::string name = dir.File("movie.m2v");
    WriteFileBytes(name, kHead);
    const TToolStatus set = SetSequenceEnd(name);
    EXPECT_TRUE(set.Ok && !set.Unchanged);
    // Nothing to do is a success that says so.
    const TToolStatus again = SetSequenceEnd(name);
    EXPECT_TRUE(again.Ok && again.Unchanged);
    EXPECT_EQ(again.Reason, name + " already ends with a sequence end code; nothing changed.");
    EXPECT_EQ(ReadFileBytes(name), Plus(kHead, kEnd));

    WriteFileBytes(name, Plus(Plus(kHead, kEnd), kEnd));
    // Each Delete strips one code; the third finds none, fails and leaves kHead.
    EXPECT_TRUE(DeleteSequenceEnd(name));
    EXPECT_TRUE(DeleteSequenceEnd(name));
    EXPECT_FALSE(DeleteSequenceEnd(name));
    EXPECT_EQ(ReadFileBytes(name), kHead);
}

// A shared non-blocking flock on an open descriptor stands for an analysis in progress; both tools
// must refuse and leave the file as it was.
TEST(SequenceEnd, FileBeingAnalysedIsNotChanged) {
    TempDir dir;
    const std::string name = dir.File("movie.m2v");
    const Bytes content = Plus(kHead, kEnd);
    WriteFileBytes(name, content);
    // The bit reader holds this lock while it analyses the file.
    TFileHandle reader(::open(name.c_str(), O_RDONLY));
    ASSERT_EQ(::flock(reader.Fd(), LOCK_SH | LOCK_NB), 0);

    TMessageCapture log;
    EXPECT_FALSE(DeleteSequenceEndWithLog(name, log.Hooks()));
    EXPECT_FALSE(SetSequenceEnd(name));
    EXPECT_EQ(ReadFileBytes(name), content);
    // The logged Delete writes two lines, its failure line and then a red reason mentioning the
    // lock; the Set without a log adds none.
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].text, "SEQUENCE_END code was not deleted!");
    EXPECT_NE(log.Lines()[1].text.find("locked"), std::string::npos) << log.Lines()[1].text;
    EXPECT_EQ(log.Lines()[1].colour, colour::Red);
}

TEST(SequenceEnd, FailedWriteLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string name = dir.File("movie.m2v");
    const Bytes content(4094, 0x55);
    WriteFileBytes(name, content);
    // 4094 bytes plus the 4-byte code make 4098, over the 4096-byte limit, so the append fails;
    // the file must still hold the 4094 bytes, with no partial code.
    test::FileSizeLimit limit(4096);
    const TToolStatus status = SetSequenceEnd(name);
    EXPECT_FALSE(status);
    EXPECT_NE(status.Reason.find("File too large"), std::string::npos) << status.Reason;
    EXPECT_EQ(ReadFileBytes(name), content);
}

TEST(SequenceEnd, EndingInsideAStartCodeGivesItsReason) {
    TempDir dir;
    const std::string name = dir.File("movie.m2v");
    WriteFileBytes(name, Plus(kHead, {0x00, 0x00, 0x01}));
    TMessageCapture log;
    EXPECT_FALSE(SetSequenceEndWithLog(name, log.Hooks()));
    // The failure line comes first, then a separate line that starts with "Reason: ".
    EXPECT_EQ(log.Texts(),
              (std::vector<std::string>{"SEQUENCE_END code was not seted!",
                                        "Reason: " + name + " ends inside a start code; nothing changed."}));
}

// Only a regular file with write permission is changed, whoever runs the tool: a device reports size 0
// and would be written at its start; root could otherwise write a 0444 file.
TEST(SequenceEnd, OnlyWritableRegularFilesAreChanged) {
    TempDir dir;
    const std::string readOnly = dir.File("readonly.m2v");
    WriteFileBytes(readOnly, kHead);
    ::chmod(readOnly.c_str(), 0444);
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Each entry pairs a path with text its refusal reason must contain; the test's own folder is
    // one of the paths that are not regular files.
    const struct {
        std::string name;
        const char* reason;
    } cases[] = {
        {"/dev/null", "not a regular file"}, {"/dev/zero", "not a regular file"},
        {fifo, "not a regular file"},        {dir.path().string(), "not a regular file"},
        {readOnly, " is read-only"},
    };
    // Each path is tried with both Set and Delete, and both must refuse with the expected reason.
    for (const auto& c : cases) {
        for (const bool set : {true, false}) {
            const TToolStatus status = set ? SetSequenceEnd(c.name) : DeleteSequenceEnd(c.name);
            EXPECT_FALSE(status) << c.name;
            EXPECT_NE(status.Reason.find(c.reason), std::string::npos) << status.Reason;
        }
    }
    // The read-only file keeps its content, and /dev/null is still a character device afterwards.
    EXPECT_EQ(ReadFileBytes(readOnly), kHead);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// A file that does not exist fails Set, and the first log line is the failure text.
TEST(SequenceEnd, MissingFileFails) {
    TempDir dir;
    TMessageCapture log;
    EXPECT_FALSE(SetSequenceEndWithLog(dir.File("gone.m2v"), log.Hooks()));
    EXPECT_EQ(log.Texts().front(), "SEQUENCE_END code was not seted!");
}

}  // namespace
}  // namespace velmora
