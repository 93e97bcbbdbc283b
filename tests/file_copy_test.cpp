// The file range copiers: exact bytes through both copy paths, 64-bit lengths on a sparse file, and
// every refusal and failure leaving the target as it was.
#include "tools/file_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "io/file_handle.h"
#include "io/output_file.h"
#include "io/temporary_files.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Seeding std::mt19937 makes the same size and seed give the same bytes on every run, so a failure
// can be repeated. Each byte keeps only the low 8 bits of a 32-bit draw.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

// No bounds check is made, so start + count must not pass bytes.size().
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t start, size_t count) {
    return std::vector<uint8_t>(bytes.begin() + start, bytes.begin() + start + count);
}

// Names in the folder other than the ones a test made itself: leftovers of a temporary output file.
size_t FileCount(const fs::path& folder) {
    // Counts every entry directly in the folder, files, links and folders alike, without going
    // into subfolders. Tests compare it with the number of entries they made, so any extra entry
    // is a leftover.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class RangeCopyMethods : public ::testing::TestWithParam<TCopyMethod> {};

TEST_P(RangeCopyMethods, WritesExactlyTheRangesAcrossBufferBoundaries) {
    TempDir dir;
    // Larger than the 4 MiB copy buffer, so the buffered path refills several times.
    const auto bytes = RandomBytes((9 << 20) + 123, 7);
    WriteFileBytes(dir.File("src.m2v"), bytes);
    // The copier opens the source once and reports any failure through Status(), which must be
    // checked before ranges are written.
    TRangeCopier source(dir.File("src.m2v"), GetParam());
    ASSERT_TRUE(source.Status()) << source.Status().Reason;

    // {0, 0} adds nothing. {5, 4 MiB + 1} crosses a buffer boundary. {9 MiB, 123} is exactly the
    // last 123 bytes of the 9 MiB + 123 file. {17, 3} goes back towards the start, so ranges need
    // not be in order.
    const std::vector<TByteRange> ranges = {{0, 0}, {5, (4 << 20) + 1}, {(9 << 20), 123}, {17, 3}};
    const TToolStatus status = WriteRanges(source, dir.File("out.m2v"), ranges);
    ASSERT_TRUE(status) << status.Reason;

    // The expected output is the slices joined in list order, the same order WriteRanges must
    // write them in.
    std::vector<uint8_t> expected;
    for (const TByteRange& r : ranges) {
        const auto part = Slice(bytes, r.Start, r.Count);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(ReadFileBytes(dir.File("out.m2v")), expected);
    // Only src.m2v and out.m2v may remain, so the temporary file must have been linked into place
    // or removed.
    EXPECT_EQ(FileCount(dir.path()), 2u);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, RangeCopyMethods,
                         ::testing::Values(TCopyMethod::Kernel, TCopyMethod::Buffered));

TEST(CopyData, ReplacesAnExistingTargetAndKeepsItsPermissions) {
    TempDir dir;
    const auto bytes = RandomBytes(1000, 1);
    WriteFileBytes(dir.File("src.m2v"), bytes);
    WriteFileBytes(dir.File("out.m2v"), RandomBytes(5000, 2));
    // Mode 0640 is set on the old target. A copy that builds a new file must still end with this
    // mode.
    fs::permissions(dir.File("out.m2v"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Start 500 and count 400 copy source bytes 500 to 899. The old target held 5000 bytes, so the
    // check below also shows that none of its tail survives.
    ASSERT_TRUE(CopyData(dir.File("src.m2v"), dir.File("out.m2v"), 500, 400));
    EXPECT_EQ(ReadFileBytes(dir.File("out.m2v")), Slice(bytes, 500, 400));
    EXPECT_EQ(fs::status(dir.File("out.m2v")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(CopyData, WritesThroughALinkToTheFileItPointsAt) {
    TempDir dir;
    const auto bytes = RandomBytes(100, 3);
    WriteFileBytes(dir.File("src.m2v"), bytes);
    WriteFileBytes(dir.File("real.m2v"), {1, 2, 3});
    // The link points at a 3-byte file. The copy has to follow the link and not replace the link
    // itself.
    fs::create_symlink(dir.File("real.m2v"), dir.File("link.m2v"));

    ASSERT_TRUE(CopyData(dir.File("src.m2v"), dir.File("link.m2v"), 0, 100));
    // The link must still be a link after the copy, and the file it points at must now hold all
    // 100 source bytes.
    EXPECT_TRUE(fs::is_symlink(dir.File("link.m2v")));
    EXPECT_EQ(ReadFileBytes(dir.File("real.m2v")), bytes);
}

// Each failure must leave the existing target byte for byte as it was and no temporary file behind.
struct FailureCase {
    const char* name;
    // Receives the fixture's folder, which already holds a 100000-byte src.m2v and a 300-byte
    // out.m2v.
    std::function<TToolStatus(const TempDir&)> run;
    const char* reason;  // a part of the reason text
};

class CopyFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CopyFailures, ReportTheReasonAndLeaveTheTargetAsItWas) {
    TempDir dir;
    WriteFileBytes(dir.File("src.m2v"), RandomBytes(100000, 4));
    const auto old = RandomBytes(300, 5);
    WriteFileBytes(dir.File("out.m2v"), old);
    // Taken after setup and before the call, so any temporary file or folder left by the call
    // raises the count.
    const size_t files = FileCount(dir.path());

    const TToolStatus status = GetParam().run(dir);
    EXPECT_FALSE(status);
    // The reason only has to contain the expected text, so wording around it, such as the file
    // name, may change.
    EXPECT_NE(status.Reason.find(GetParam().reason), std::string::npos) << status.Reason;
    EXPECT_EQ(ReadFileBytes(dir.File("out.m2v")), old);
    EXPECT_EQ(FileCount(dir.path()), files);
}

INSTANTIATE_TEST_SUITE_P(
    All, CopyFailures,
    ::testing::Values(FailureCase{"NegativeCount",
                                  [](const TempDir& d) {
                                      // Start 900 with count -400 would put the end at 500, before
                                      // the start.
                                      return CopyData(d.File("src.m2v"), d.File("out.m2v"), 900, -400);
                                  },
                                  "before its start"},
                      FailureCase{"MissingSource",
                                  [](const TempDir& d) {
                                      return CopyData(d.File("gone.m2v"), d.File("out.m2v"), 0, 10);
                                  },
                                  "can not read"},
                      FailureCase{"RangePastSourceEnd",
                                  [](const TempDir& d) {
                                      // 99990 + 11 = 100001, one byte past the end of the
                                      // 100000-byte source.
                                      return CopyData(d.File("src.m2v"), d.File("out.m2v"), 99990, 11);
                                  },
                                  "lie outside"},
                      FailureCase{"FileSizeLimit",
                                  [](const TempDir& d) {
                                      // The limit object lives only until the lambda returns. The
                                      // test's own reads and counts afterwards therefore run
                                      // without it.
                                      test::FileSizeLimit limit(4096);
                                      return CopyData(d.File("src.m2v"), d.File("out.m2v"), 0, 100000);
                                  },
                                  "File too large"},
                      FailureCase{"FileSizeLimitBuffered",
                                  [](const TempDir& d) {
                                      // The same limit on the buffered path through WriteRanges.
                                      // The copier is opened before the limit is set.
                                      TRangeCopier source(d.File("src.m2v"), TCopyMethod::Buffered);
                                      const TByteRange all{0, 100000};
                                      test::FileSizeLimit limit(4096);
                                      // A one-element span over the single range covering the
                                      // whole source.
                                      return WriteRanges(source, d.File("out.m2v"), std::span(&all, 1));
                                  },
                                  "File too large"},
                      FailureCase{"TargetLocked",
                                  [](const TempDir& d) {
                                      // An exclusive flock taken through a read-only handle. The
                                      // handle closes when the lambda returns, and closing it
                                      // releases the lock.
                                      TFileHandle reader(::open(d.File("out.m2v").c_str(), O_RDONLY));
                                      ::flock(reader.Fd(), LOCK_EX);
                                      return CopyData(d.File("src.m2v"), d.File("out.m2v"), 0, 10);
                                  },
                                  "locked"},
                      FailureCase{"TargetIsADirectory",
                                  [](const TempDir& d) {
                                      // The folder is removed before returning, so the file count
                                      // taken before the call still matches.
                                      fs::create_directory(d.File("folder.m2v"));
                                      auto status = CopyData(d.File("src.m2v"), d.File("folder.m2v"), 0, 10);
                                      fs::remove(d.File("folder.m2v"));
                                      return status;
                                  },
                                  "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same file under four names: its own path, a hard link to the same inode, a symbolic link,
// and a path through "." that differs only as text. Each must be refused by both CopyData and
// AppendData.
TEST(CopyData, RefusesTheSourceAsTargetByAnyName) {
    TempDir dir;
    const auto bytes = RandomBytes(1000, 6);
    WriteFileBytes(dir.File("src.m2v"), bytes);
    fs::create_hard_link(dir.File("src.m2v"), dir.File("hard.m2v"));
    fs::create_symlink(dir.File("src.m2v"), dir.File("soft.m2v"));
    const std::string sameFolder = (dir.path() / "." / "src.m2v").string();

    for (const std::string& target :
         {dir.File("src.m2v"), dir.File("hard.m2v"), dir.File("soft.m2v"), sameFolder}) {
        const TToolStatus status = CopyData(dir.File("src.m2v"), target, 100, 200);
        EXPECT_FALSE(status) << target;
        EXPECT_NE(status.Reason.find("is the source file itself"), std::string::npos) << status.Reason;
        // Only the failure is checked for AppendData, not its reason text.
        EXPECT_FALSE(AppendData(dir.File("src.m2v"), target, 100, 200)) << target;
    }
    // None of the refused calls may have changed a single source byte.
    EXPECT_EQ(ReadFileBytes(dir.File("src.m2v")), bytes);
}

// Both kinds of temporary file: unnamed (O_TMPFILE, linked into place) and named (a file system without
// O_TMPFILE).
class TemporaryFileKinds : public ::testing::TestWithParam<bool> {
  protected:
    // Set before each test from the parameter. TearDown restores unnamed files so that later tests
    // in the same process are not affected.
    void SetUp() override { UseNamedTemporaryFiles(GetParam()); }
    void TearDown() override { UseNamedTemporaryFiles(false); }
};

// The temporary name is shortened, never the user's: every legal length works, new and replaced.
TEST_P(TemporaryFileKinds, NamesUpToTheLongestLegalOneAreWritten) {
    TempDir dir;
    const auto bytes = RandomBytes(3000, 11);
    WriteFileBytes(dir.File("src.m2v"), bytes);
    // The shortened temporary name must fit under the same limit as these lengths, which run up to
    // 255.
    for (const size_t length : {230u, 237u, 241u, 250u, 255u}) {
        // Two-byte characters too, so that the shortened copy cannot end inside one.
        std::string name(length % 2, 'x');
        // An odd length starts with one 'x', and the rest is filled two bytes at a time. For
        // example, 237 gives one 'x' and 118 pairs, and 230 gives 115 pairs, so each name has
        // exactly the chosen length.
        while (name.size() < length) {
            name += "\xC3\xA9";
        }
        const std::string target = dir.File(name);
        // The first call creates the target and the second replaces it, so both the new and the
        // replace paths see the long name.
        ASSERT_TRUE(CopyData(dir.File("src.m2v"), target, 0, 1000)) << length;
        const TToolStatus replaced = CopyData(dir.File("src.m2v"), target, 1000, 2000);
        ASSERT_TRUE(replaced) << length << ": " << replaced.Reason;
        EXPECT_EQ(ReadFileBytes(target), Slice(bytes, 1000, 2000));
        // Removed before the next length, so the count below sees only src.m2v.
        fs::remove(target);
    }
    EXPECT_EQ(FileCount(dir.path()), 1u);
    // 256 bytes is one past the longest length tried above. The system's name-too-long error has
    // to come back in the reason text.
    const TToolStatus tooLong = CopyData(dir.File("src.m2v"), dir.File(std::string(256, 'x')), 0, 10);
    EXPECT_FALSE(tooLong);
    EXPECT_NE(tooLong.Reason.find("File name too long"), std::string::npos) << tooLong.Reason;
}

// A writer stopped by a signal halfway leaves no file behind: an unnamed one goes with the process even
// on SIGKILL; a named one is removed by the handler of SIGINT and SIGTERM.
TEST_P(TemporaryFileKinds, ASignalDuringAWriteLeavesNoFile) {
    const bool named = GetParam();
    // SIGKILL cannot be caught, so only the unnamed kind, which leaves nothing without any
    // handler, is tested with it.
    for (const int signal : named ? std::vector<int>{SIGINT, SIGTERM} : std::vector<int>{SIGINT, SIGKILL}) {
        // A fresh folder for each signal, so the count below covers only this child.
        TempDir dir;
        WriteFileBytes(dir.File("old.m2v"), {1, 2, 3});
        // The child writes one byte to this pipe only after both files hold data. This way the
        // parent's signal lands while the writes are still open.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child installs the cleanup, starts a new file and a replacement of old.m2v, then
            // waits in pause(). _exit skips the test framework's exit handlers, and codes 3 and 4
            // mark a failed write and a pause that returned.
            InstallTemporaryFileCleanup();
            TOutputFile created(dir.File("new.m2v"));
            TOutputFile replacing(dir.File("old.m2v"));
            if (!created.Write(std::string(100000, 'x')) || !replacing.Write(std::string(100000, 'x'))) {
                ::_exit(3);
            }
            (void)::write(ready[1], "r", 1);
            ::pause();
            ::_exit(4);
        }
        ::close(ready[1]);
        // The parent has closed its write end, so a child that dies before signalling makes this
        // read return 0 and fail instead of hanging.
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must end by the very signal sent. A SIGINT or SIGTERM handler that ends the
        // process by exit instead fails this check.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
        // Only old.m2v may remain: new.m2v was never linked into place and no temporary file is
        // left.
        EXPECT_EQ(FileCount(dir.path()), 1u) << "signal " << signal;
        EXPECT_EQ(ReadFileBytes(dir.File("old.m2v")), (std::vector<uint8_t>{1, 2, 3}));
    }
}

// false runs as Unnamed and true as Named.
INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, TemporaryFileKinds, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

TEST(CopyData, ReportsAMissingFolder) {
    TempDir dir;
    WriteFileBytes(dir.File("src.m2v"), RandomBytes(100, 8));
    const TToolStatus status = CopyData(dir.File("src.m2v"), dir.File("nowhere/out.m2v"), 0, 100);
    EXPECT_FALSE(status);
    // The reason must name the full target path after "can not create".
    EXPECT_NE(status.Reason.find("can not create " + dir.File("nowhere/out.m2v")), std::string::npos)
        << status.Reason;
}

TEST(CopyData, ReportsAReadOnlyFolder) {
    // The 0500 folder below stops only a process without root's override of permissions.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write into a read-only folder";
    }
    TempDir dir;
    WriteFileBytes(dir.File("src.m2v"), RandomBytes(100, 8));
    fs::create_directory(dir.File("ro"));
    fs::permissions(dir.File("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    const TToolStatus status = CopyData(dir.File("src.m2v"), dir.File("ro/out.m2v"), 0, 100);
    EXPECT_FALSE(status);
    EXPECT_NE(status.Reason.find("can not create"), std::string::npos) << status.Reason;
}

// The first call creates out.m2v with bytes 0 to 402. Count 0 adds nothing, and the third call
// appends bytes 500 to 999, giving 903 bytes.
TEST(AppendData, AppendsAndCreatesAMissingTarget) {
    TempDir dir;
    const auto bytes = RandomBytes(1000, 9);
    WriteFileBytes(dir.File("src.m2v"), bytes);
    ASSERT_TRUE(AppendData(dir.File("src.m2v"), dir.File("out.m2v"), 0, 403));
    ASSERT_TRUE(AppendData(dir.File("src.m2v"), dir.File("out.m2v"), 500, 0));
    ASSERT_TRUE(AppendData(dir.File("src.m2v"), dir.File("out.m2v"), 500, 500));
    auto expected = Slice(bytes, 0, 403);
    const auto tail = Slice(bytes, 500, 500);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadFileBytes(dir.File("out.m2v")), expected);
}

TEST(AppendData, CutsTheTargetBackWhenTheWriteFails) {
    TempDir dir;
    WriteFileBytes(dir.File("src.m2v"), RandomBytes(100000, 10));
    const auto old = RandomBytes(1000, 11);
    WriteFileBytes(dir.File("out.m2v"), old);
    {
        // Scoped by the braces, so the reads after them run without the 8192-byte limit.
        test::FileSizeLimit limit(8192);
        // The 1000-byte target cannot take 100000 more bytes under the limit. It must be cut back
        // to its old length, and no new file may be made for new.m2v.
        EXPECT_FALSE(AppendData(dir.File("src.m2v"), dir.File("out.m2v"), 0, 100000));
        EXPECT_FALSE(AppendData(dir.File("src.m2v"), dir.File("new.m2v"), 0, 100000));
    }
    EXPECT_EQ(ReadFileBytes(dir.File("out.m2v")), old);
    EXPECT_FALSE(fs::exists(dir.File("new.m2v")));
}

// A 5 GiB sparse source: only a few marker bytes take disk space, and the copier keeps the holes, so
// ranges past 4 GiB cost no real writing. A copier that takes the low 32 bits of a length stops short.
TEST(CopyData, CopiesRangesLongerThanFourGiB) {
    TempDir dir;
    // fourGiB is 4294967296 and size is 5 GiB, 5368709120.
    const int64_t fourGiB = int64_t{1} << 32;
    const int64_t size = fourGiB + (int64_t{1} << 30);
    // Markers sit on both sides of the 4 GiB mark and at the file's last byte, so a copy that
    // drops the high bits of an offset lands on the wrong byte.
    const std::vector<std::pair<int64_t, uint8_t>> markers = {
        {0, 0x11},       {1000, 0x22},           {fourGiB - 1, 0x33},
        {fourGiB, 0x44}, {fourGiB + 5000, 0x55}, {size - 1, 0x66}};
    {
        // ftruncate extends the file without writing, leaving holes. The handle closes at the
        // brace before the copy reads the file.
        TFileHandle f(::open(dir.File("big.m2v").c_str(), O_WRONLY | O_CREAT, 0644));
        ASSERT_EQ(::ftruncate(f.Fd(), size), 0);
        for (const auto& [at, value] : markers) {
            ASSERT_EQ(::pwrite(f.Fd(), &value, 1, at), 1);
        }
    }
    auto byteAt = [](const std::string& name, int64_t at) {
        TFileHandle f(::open(name.c_str(), O_RDONLY));
        // 0xEE is matched by no marker and differs from a hole's zero, so a failed read cannot
        // pass as either.
        uint8_t b = 0xEE;
        EXPECT_EQ(::pread(f.Fd(), &b, 1, at), 1) << at;
        return b;
    };

    const int64_t start = 1000;
    const int64_t count = fourGiB + 4001;  // its last byte is the marker at 4 GiB + 5000
    // The low 32 bits of count are 4001, so a copier that truncated the length would write only
    // 4001 bytes and fail the size check.
    ASSERT_TRUE(CopyData(dir.File("big.m2v"), dir.File("cut.m2v"), start, count));
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(dir.File("cut.m2v"))), count);
    // Output offset 0 is source offset 1000, the 0x22 marker.
    EXPECT_EQ(byteAt(dir.File("cut.m2v"), 0), 0x22);
    EXPECT_EQ(byteAt(dir.File("cut.m2v"), fourGiB - 1 - start), 0x33);
    EXPECT_EQ(byteAt(dir.File("cut.m2v"), fourGiB - start), 0x44);
    // The byte before the last lies in a hole and must read as zero.
    EXPECT_EQ(byteAt(dir.File("cut.m2v"), count - 2), 0x00);
    EXPECT_EQ(byteAt(dir.File("cut.m2v"), count - 1), 0x55);

    // Appending past 4 GiB: the whole file after a first byte already in the target.
    WriteFileBytes(dir.File("append.m2v"), {0x77});
    // The target already holds one byte, so every source offset moves up by one. The low 32 bits
    // of size are 1 GiB, so a truncated length would append only that much.
    ASSERT_TRUE(AppendData(dir.File("big.m2v"), dir.File("append.m2v"), 0, size));
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(dir.File("append.m2v"))), size + 1);
    for (const auto& [at, value] : markers) {
        EXPECT_EQ(byteAt(dir.File("append.m2v"), at + 1), value) << at;
    }
}

}  // namespace
}  // namespace velmora
