// The range cut between two pictures' cut positions, and the corrected copy without the cut list's blocks.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/header_kinds.h"
#include "analysis/records.h"
#include "support/byte_fixtures.h"
#include "support/file_size_limit.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"
#include "tools/corrected_copy.h"
#include "tools/picture_entries.h"
#include "tools/range_cut.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::CountingBytes;
using test::ReadFileBytes;
using test::Slice;
using test::TempDir;
using test::TMessageCapture;
using test::WriteFileBytes;

// Concatenates the parts in the given order, so an expected corrected copy can be built from the
// slices of the source it should keep.
std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Gives each test a fresh temporary folder holding movie.m2v with 1000 known bytes; cut.m2v is
// only a path until a test writes it. Members are initialised in declaration order, so dir_ must
// stay above source_ and target_, whose paths it builds.
class EditTool : public ::testing::Test {
  protected:
    // Runs before every test, so each one starts from the same unchanged 1000-byte source.
    void SetUp() override { WriteFileBytes(source_, bytes_); }

    TempDir dir_;
    std::string source_ = dir_.File("movie.m2v");
    std::string target_ = dir_.File("cut.m2v");
    std::vector<uint8_t> bytes_ = CountingBytes(1000);
    TMessageCapture log_;
};

// The range is half-open: start 500 and finish 900 copy bytes 500 to 899, which are the 400 bytes
// the log line counts.
TEST_F(EditTool, RangeCutWritesFromStartUpToFinish) {
    ASSERT_TRUE(CutRangeWithLog(source_, target_, 500, 900, log_.Hooks()));
    EXPECT_EQ(ReadFileBytes(target_), Slice(bytes_, 500, 900));
    ASSERT_EQ(log_.Lines().size(), 1u);
    EXPECT_EQ(log_.Lines()[0].text, "Cut to file " + target_ + " is finished: 400 bytes written.");
    EXPECT_EQ(log_.Lines()[0].colour, colour::Blue);
    EXPECT_EQ(log_.Lines()[0].kind, logkind::Information);

    // Cutting 0 to 1000 into the same target afterwards must leave exactly the source, so an
    // earlier, shorter result is replaced rather than kept or appended to.
    ASSERT_TRUE(CutRange(source_, target_, 0, 1000));
    EXPECT_EQ(ReadFileBytes(target_), bytes_);
}

TEST_F(EditTool, RangeCutRefusesAFinishBeforeTheStartAndAnEmptyRange) {
    // A known target content shows that the refused cuts below neither create nor rewrite the
    // target.
    WriteFileBytes(target_, {9, 9, 9});
    EXPECT_FALSE(CutRangeWithLog(source_, target_, 900, 500, log_.Hooks()));
    EXPECT_FALSE(CutRangeWithLog(source_, target_, 500, 500, log_.Hooks()));
    EXPECT_EQ(ReadFileBytes(target_), (std::vector<uint8_t>{9, 9, 9}));
    ASSERT_EQ(log_.Lines().size(), 2u);
    EXPECT_EQ(log_.Lines()[0].text,
              "Cut to file " + target_ + " failed: the finish (byte 500) lies before the start (byte 900)!");
    EXPECT_EQ(log_.Lines()[1].text,
              "Cut to file " + target_ + " failed: the range from byte 500 to byte 500 is empty!");
    for (const auto& line : log_.Lines()) {
        EXPECT_EQ(line.colour, colour::Red);
        EXPECT_EQ(line.kind, logkind::Error);
    }
}

// The corrected copy is given the source path spelled through "./", a different string for the
// same file, and must still refuse it.
TEST_F(EditTool, RangeCutAndCorrectedCopyRefuseTheSourceAsTarget) {
    const std::vector<TDataBlock> blocks = {{403, 97}};
    EXPECT_FALSE(CutRangeWithLog(source_, source_, 500, 900, log_.Hooks()));
    EXPECT_FALSE(SaveCorrectedWithLog(source_, blocks, dir_.File("./movie.m2v"), log_.Hooks()));
    EXPECT_EQ(ReadFileBytes(source_), bytes_);
    ASSERT_EQ(log_.Lines().size(), 2u);
    for (const auto& line : log_.Lines()) {
        EXPECT_NE(line.text.find("is the source file itself!"), std::string::npos) << line.text;
        EXPECT_EQ(line.colour, colour::Red);
    }
}

TEST_F(EditTool, CorrectedCopyDropsEachBlockButKeepsThePrefixBeforeIt) {
    // The block starts at byte 403 and is 97 bytes long, so it covers bytes 403 to 499: 1000 - 97
    // leaves 903 bytes, made of bytes 0 to 402 and 500 to 999.
    const std::vector<TDataBlock> blocks = {{403, 97}};
    ASSERT_TRUE(SaveCorrectedWithLog(source_, blocks, target_, log_.Hooks()));
    const auto out = ReadFileBytes(target_);
    ASSERT_EQ(out.size(), 903u);
    EXPECT_EQ(out, Joined({Slice(bytes_, 0, 403), Slice(bytes_, 500, 1000)}));
    // The bytes on each side of the seam show that the copy stops right before the block and
    // resumes right after it.
    EXPECT_EQ(out[402], bytes_[402]);
    EXPECT_EQ(out[403], bytes_[500]);
    ASSERT_EQ(log_.Lines().size(), 1u);
    EXPECT_EQ(log_.Lines()[0].text,
              "Corrected file " + target_ + " is saved: 1 blocks of foreign data removed.");
    EXPECT_EQ(log_.Lines()[0].colour, colour::Blue);
}

// Picture numbers count from 1 and give list indexes. Two entries precede the first picture and
// each picture brings three entries, so picture n sits at 2 + 3(n - 1), giving 2, 5 and 8; the
// 0xCB entries are not counted as pictures.
TEST(PictureEntryIndex, CountsPictureEntriesInStreamOrderFromOne) {
    THeaderList list;
    list.AppendEmpty(kind::SequenceHeader);
    list.AppendEmpty(kind::GopHeader);
    for (int64_t at : {0, 150, 320}) {
        TPictureHeaderRecord pic{};
        pic.file_position = at;
        list.Append(kind::PictureHeader, pic);
        list.AppendEmpty(kind::PictureCodingExtension);
        list.AppendEmpty(0xCB);  // a foreign audio start code: the kind of a picture, but no record
    }
    EXPECT_EQ(PictureEntryIndex(list, 1), 2);
    EXPECT_EQ(PictureEntryIndex(list, 2), 5);
    EXPECT_EQ(PictureEntryIndex(list, 3), 8);
    // A fourth picture, zero and negative numbers have no entry and give nullopt.
    EXPECT_EQ(PictureEntryIndex(list, 4), std::nullopt);
    EXPECT_EQ(PictureEntryIndex(list, 0), std::nullopt);
    EXPECT_EQ(PictureEntryIndex(list, -1), std::nullopt);
}

// Lists the blocks to drop and, in order, the half-open source ranges that should make up the
// copy.
struct BlockCase {
    const char* name;
    std::vector<TDataBlock> blocks;
    std::vector<std::pair<size_t, size_t>> kept;
};

class CorrectedCopyBlocks : public EditTool, public ::testing::WithParamInterface<BlockCase> {};

// Each case runs on the fixture's fresh source; the expected file is the kept ranges joined in
// order.
TEST_P(CorrectedCopyBlocks, KeepExactlyTheBytesBetweenBlocks) {
    ASSERT_TRUE(SaveCorrected(source_, GetParam().blocks, target_));
    std::vector<uint8_t> expected;
    for (const auto& [from, to] : GetParam().kept) {
        const auto part = Slice(bytes_, from, to);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(ReadFileBytes(target_), expected);
}

// Adjacent drops 100 to 174 as one gap, because the first block ends where the second begins.
// AtStart and AtEnd touch byte 0 and byte 1000. A zero-length block removes nothing, and a block
// covering all 1000 bytes leaves an empty file. Each case name becomes its test name.
INSTANTIATE_TEST_SUITE_P(All, CorrectedCopyBlocks,
                         ::testing::Values(BlockCase{"Adjacent",
                                                     {{100, 50}, {150, 25}, {600, 10}},
                                                     {{0, 100}, {175, 600}, {610, 1000}}},
                                           BlockCase{"AtStart", {{0, 10}}, {{10, 1000}}},
                                           BlockCase{"AtEnd", {{990, 10}}, {{0, 990}}},
                                           BlockCase{"Empty", {{300, 0}}, {{0, 1000}}},
                                           BlockCase{"Everything", {{0, 1000}}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A nonzero sizeLimit caps the size of files written during the save; reason is text the error
// line must contain.
struct CorrectedFailure {
    const char* name;
    std::vector<TDataBlock> blocks;
    uint64_t sizeLimit;  // 0: none
    const char* reason;
};

class CorrectedCopyFailures : public EditTool, public ::testing::WithParamInterface<CorrectedFailure> {};

TEST_P(CorrectedCopyFailures, LeaveAnExistingTargetUntouched) {
    const std::vector<uint8_t> old = {7, 7, 7, 7};
    WriteFileBytes(target_, old);
    bool saved = true;
    // Both branches make the same call; the limit object lives only inside the first block, so it
    // is gone before the checks read files.
    if (GetParam().sizeLimit != 0) {
        test::FileSizeLimit limit(GetParam().sizeLimit);
        saved = SaveCorrectedWithLog(source_, GetParam().blocks, target_, log_.Hooks());
    } else {
        saved = SaveCorrectedWithLog(source_, GetParam().blocks, target_, log_.Hooks());
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFileBytes(target_), old);
    // Exactly two entries, the source and the old target, show that a failed save leaves no
    // temporary or partial file in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);
    ASSERT_EQ(log_.Lines().size(), 1u);
    // rfind from position 0 checks that the line begins with this prefix.
    EXPECT_EQ(log_.Lines()[0].text.rfind("Corrected file " + target_ + " is not saved: ", 0), 0u);
    EXPECT_NE(log_.Lines()[0].text.find(GetParam().reason), std::string::npos) << log_.Lines()[0].text;
    EXPECT_EQ(log_.Lines()[0].colour, colour::Red);
}

// Overlapping has its second block start at 120, inside the first block's 100 to 149. PastTheEnd
// reaches 990 + 20 = 1010, past the 1000-byte source. WriteFails would write 990 bytes under a
// 500-byte limit.
INSTANTIATE_TEST_SUITE_P(
    All, CorrectedCopyFailures,
    ::testing::Values(CorrectedFailure{"Overlapping", {{100, 50}, {120, 10}}, 0, "does not fit"},
                      CorrectedFailure{"PastTheEnd", {{990, 20}}, 0, "does not fit"},
                      CorrectedFailure{"WriteFails", {{10, 10}}, 500, "File too large"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
