// The statistics' small reads of a stream file: start codes found forward and backward from any offset
// equal a plain search of the bytes, also where a prefix is cut by the edge of a read that grows.
#include "statistics/stream_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "support/temp_dir.h"

namespace velmora::test {
namespace {

std::optional<int64_t> NextPrefix(const std::vector<uint8_t>& Bytes, int64_t From, int ValueWanted) {
    for (int64_t k = std::max<int64_t>(From, 0); k + 3 < static_cast<int64_t>(Bytes.size()); ++k) {
        if (Bytes[k] == 0 && Bytes[k + 1] == 0 && Bytes[k + 2] == 1 &&
            (ValueWanted < 0 || Bytes[k + 3] == ValueWanted)) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<int64_t> PreviousPrefix(const std::vector<uint8_t>& Bytes, int64_t Before) {
    for (int64_t k = std::min<int64_t>(Before, static_cast<int64_t>(Bytes.size()) - 3) - 1; k >= 0; --k) {
        if (Bytes[k] == 0 && Bytes[k + 1] == 0 && Bytes[k + 2] == 1) {
            return k;
        }
    }
    return std::nullopt;
}

bool IsGop(uint8_t Value) {
    return Value == 0xB8;
}

TEST(StreamWindow, FindsTheStartCodesAPlainSearchFinds) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Bytes without zeros, then prefixes where the reads' edges fall (1 KiB, then 2, 4 ... KiB on),
    // one with an extra zero before it, and a few anywhere.
    std::vector<uint8_t> bytes(40'000);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(1 + random() % 255);
    }
    std::vector<int64_t> at = {0, 1019, 1021, 1022, 1023, 3070, 3071, 7166, 7169, 15'000, 39'990, 39'996};
    for (int n = 0; n < 20; ++n) {
        at.push_back(static_cast<int64_t>(random() % 39'990));
    }
    for (const int64_t p : at) {
        bytes[p] = 0;
        bytes[p + 1] = 0;
        bytes[p + 2] = 1;
        bytes[p + 3] = random() % 2 ? 0xB8 : 0x00;
    }
    bytes[3069] = 0;  // 00 00 00 01: the prefix is the last three
    TempDir dir;
    const std::string file = dir.File("bytes.m2v");
    WriteFileBytes(file, bytes);

    TStreamWindow reused(file);
    ASSERT_TRUE(reused.IsOpen());
    EXPECT_EQ(reused.FileSize(), static_cast<int64_t>(bytes.size()));
    for (int64_t from = 0; from < static_cast<int64_t>(bytes.size());
         from += 1 + static_cast<int64_t>(random() % 7)) {
        SCOPED_TRACE(from);
        TStreamWindow fresh(file);
        for (TStreamWindow* window : {&reused, &fresh}) {
            const std::optional<TStartCodeAt> next = window->NextStartCode(from);
            EXPECT_EQ(next ? std::optional(next->Position) : std::nullopt, NextPrefix(bytes, from, -1));
            if (next) {
                EXPECT_EQ(next->Value, bytes[static_cast<size_t>(next->Position) + 3]);
            }
            const std::optional<TStartCodeAt> gop = window->NextStartCode(from, IsGop);
            EXPECT_EQ(gop ? std::optional(gop->Position) : std::nullopt, NextPrefix(bytes, from, 0xB8));
            const std::optional<TStartCodeAt> previous = window->PreviousStartCode(from);
            EXPECT_EQ(previous ? std::optional(previous->Position) : std::nullopt,
                      PreviousPrefix(bytes, from));
        }
    }
    EXPECT_EQ(reused.Bytes(39'990, 100).size(), 10u);
    EXPECT_FALSE(TStreamWindow(dir.File("missing.m2v")).IsOpen());
}

}  // namespace
}  // namespace velmora::test
