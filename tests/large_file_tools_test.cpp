// GOP pieces and corrected copies longer than 4 GiB, on a sparse source: only marker bytes take disk
// space and the copier keeps the holes, so no test writes gigabytes. A length cut to 32 bits stops short.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/header_kinds.h"
#include "analysis/records.h"
#include "io/file_handle.h"
#include "support/temp_dir.h"
#include "tools/corrected_copy.h"
#include "tools/gop_cut.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// 2^32 is 4,294,967,296, the first length a 32-bit count cannot hold; kSize adds 512 MiB past it.
constexpr int64_t kFourGiB = int64_t{1} << 32;
constexpr int64_t kSize = kFourGiB + (int64_t{1} << 29);

class LargeFile : public ::testing::Test {
  protected:
    // ftruncate sets the length without writing data, so only the marker bytes take disk space.
    void SetUp() override {
        TFileHandle f(::open(source_.c_str(), O_WRONLY | O_CREAT, 0644));
        ASSERT_EQ(::ftruncate(f.Fd(), kSize), 0);
        for (const auto& [at, value] : markers_) {
            ASSERT_EQ(::pwrite(f.Fd(), &value, 1, at), 1);
        }
    }
    // Starts at 0xEE so a failed read, reported with its offset, cannot pass for a marker or a
    // zero hole byte.
    static uint8_t ByteAt(const std::string& name, int64_t at) {
        TFileHandle f(::open(name.c_str(), O_RDONLY));
        uint8_t b = 0xEE;
        EXPECT_EQ(::pread(f.Fd(), &b, 1, at), 1) << at;
        return b;
    }

    test::TempDir dir_;
    std::string source_ = dir_.File("big.m2v");
    // Markers on both sides of the 4 GiB line and at the end show any byte a cut or copy drops or
    // shifts.
    const std::vector<std::pair<int64_t, uint8_t>> markers_ = {
        {0, 0x11}, {kFourGiB - 1, 0x22}, {kFourGiB + 100, 0x33}, {kFourGiB + 200, 0x44}, {kSize - 1, 0x55}};
};

TEST_F(LargeFile, GopPieceLongerThanFourGiBIsWhole) {
    THeaderList list;
    // Pictures at 0 and 4 GiB + 100 force the first piece to run past 4 GiB.
    for (int64_t at : {int64_t{0}, kFourGiB + 100}) {
        list.AppendEmpty(kind::SequenceHeader);
        list.AppendEmpty(kind::GopHeader);
        TPictureHeaderRecord pic{};
        pic.file_position = at;
        list.Append(kind::PictureHeader, pic);
    }
    THooks hooks;
    ASSERT_TRUE(CutAllGops(source_, kSize, list, hooks).Ok());
    const std::string first = GopPieceName(source_, 1);
    const std::string second = GopPieceName(source_, 2);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(first)), kFourGiB + 100);
    EXPECT_EQ(ByteAt(first, 0), 0x11);
    EXPECT_EQ(ByteAt(first, kFourGiB - 1), 0x22);
    // The second piece runs from 4 GiB + 100 to the end, so the last marker lands at kSize - 1 -
    // (4 GiB + 100).
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(second)), kSize - kFourGiB - 100);
    EXPECT_EQ(ByteAt(second, 0), 0x33);
    EXPECT_EQ(ByteAt(second, kSize - kFourGiB - 101), 0x55);
}

TEST_F(LargeFile, CorrectedCopyKeepsEverythingPastFourGiB) {
    // One block between the markers at 4 GiB + 100 and + 200, and one near the end.
    const std::vector<TDataBlock> blocks = {{kFourGiB + 101, 50}, {kSize - 11, 10}};
    const std::string out = dir_.File("corrected.m2v");
    ASSERT_TRUE(SaveCorrected(source_, blocks, out));
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(out)), kSize - 60);
    EXPECT_EQ(ByteAt(out, kFourGiB - 1), 0x22);
    EXPECT_EQ(ByteAt(out, kFourGiB + 100), 0x33);
    // The 0x44 marker moves back by the 50 bytes removed before it; 0x33 stays because that block
    // starts at + 101.
    EXPECT_EQ(ByteAt(out, kFourGiB + 150), 0x44);
    // Both blocks lie before the last byte, so it moves back by all 60 removed bytes.
    EXPECT_EQ(ByteAt(out, kSize - 61), 0x55);
}

}  // namespace
}  // namespace velmora
