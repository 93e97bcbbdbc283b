/*
 * Tests the file bit reader against a plain in-memory reference reader that repeats its buffer
 * fills, comparing each value, the end flag, the position and the refill count after every step of
 * random and hand-picked reads. It also checks the block start-code scanners against a
 * byte-by-byte scan, both for single searches and for searches that pass over start codes whose
 * value lies in a range. The reference reader keeps a window of the data (start, size), a byte and
 * bit position inside it, and counts fills the way the file reader must. Further tests cover
 * buffer and file ends, peeks past a buffer, open failures and their messages, shared and
 * exclusive file locks, and the last write time.
 */
#include "io/file_bit_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "io/file_lock.h"
#include "io/start_code_scan.h"
#include "support/random_stream.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::RandomStream;
using test::TempDir;
using test::TestSeed;
using test::WriteFileBytes;

// The reader as plainly as it can be written: bit by bit and byte by byte over memory, with the
// same fills as the file reader. The file reader's block search must leave exactly this state.
class TReferenceReader {
  public:
    // Keeps only a pointer to Data, so the vector must outlive the reader. The first fill happens
    // here, as in the file reader, so FRefillCount is 1 before any read, and an empty vector sets
    // FEof at once.
    TReferenceReader(const std::vector<uint8_t>& Data, int32_t BufferSize)
        : FData(&Data), FBufferSize(BufferSize) {
        Refill();
    }

    // Bits come most significant first: with FBitsLeft 8 the bit taken is bit 7, so 0xA5 gives 1.
    // After the eighth bit the byte is done and Advance may refill or end the stream. At the end
    // it gives 0 and nothing moves.
    uint32_t ReadBit() {
        if (FEof) {
            return 0;
        }
        const uint32_t bit = (Byte() >> (FBitsLeft - 1)) & 1u;
        if (--FBitsLeft == 0) {
            FBitsLeft = 8;
            ++FBytePos;
            Advance();
        }
        return bit;
    }

    // An aligned read of whole bytes takes them a byte at a time; once FEof is set, each remaining
    // byte is shifted in as zero, so a 16-bit read with only 0xCD left gives 0xCD00. Any other
    // count goes bit by bit, and a count of 0 gives 0.
    uint32_t ReadBits(uint32_t Count) {
        uint32_t result = 0;
        if (FBitsLeft == 8 && Count % 8 == 0) {
            for (uint32_t n = 0; n < Count / 8; ++n) {
                result <<= 8;
                if (!FEof) {
                    result |= Byte();
                    ++FBytePos;
                    Advance();
                }
            }
            return result;
        }
        for (uint32_t n = 0; n < Count; ++n) {
            result = result * 2 + ReadBit();
        }
        return result;
    }

    // What the next ReadBits(Count) gives, taken from a copy.
    uint32_t PeekBits(int32_t Count) const {
        // The copy shares the data pointer but not the position or fill count, so a peek that
        // crosses into the next buffer neither moves this reader nor counts a refill.
        TReferenceReader copy = *this;
        return copy.ReadBits(static_cast<uint32_t>(Count));
    }

    // The search first drops bits up to a byte boundary, then slides one byte at a time until the
    // low Width bits equal Pattern; Width 24 gives the mask 0xFFFFFF, and 32 takes all ones
    // because shifting 1u by 32 is undefined. FEof is checked only after a mismatch, so a pattern
    // whose last byte ends the file is still found. On success the next byte is the one after the
    // pattern.
    bool FindPattern(uint32_t Pattern, uint32_t Width) {
        const uint32_t mask = Width >= 32 ? ~0u : (1u << Width) - 1;
        while (FBitsLeft != 8) {
            ReadBit();
        }
        uint32_t value = ReadBits(Width);
        while ((value & mask) != Pattern) {
            if (FEof) {
                return false;
            }
            value = (value << 8) | ReadBits(8);
        }
        return true;
    }

    // The offset of the next whole byte, counting every earlier fill as full: with buffer 64, on
    // the second fill at byte 10 it is 74. A partly read byte is not counted yet. After the end it
    // is the data size.
    int64_t Position() const {
        return FEof ? static_cast<int64_t>(FData->size()) : (FRefillCount - 1) * FBufferSize + FBytePos;
    }

    // Public and named as in the file reader so the tests compare them field for field.
    bool FEof = false;
    int64_t FRefillCount = 0;

  private:
    uint8_t Byte() const { return (*FData)[FBufferStart + FBytePos]; }

    // Every attempt counts, the one that finds nothing too, so a file exactly one buffer long ends
    // with FRefillCount 2. A fill takes up to FBufferSize bytes from FNextFill.
    bool Refill() {
        ++FRefillCount;
        const int64_t left = static_cast<int64_t>(FData->size()) - FNextFill;
        const int32_t got = static_cast<int32_t>(std::min<int64_t>(left, FBufferSize));
        if (got <= 0) {
            FEof = true;
            return false;
        }
        FBufferStart = FNextFill;
        FNextFill += got;
        FDataSize = got;
        return true;
    }

    // Runs after each whole byte. When the window is used up, a full window leads to another fill,
    // which may find nothing and set FEof, while a short window means the data ended, so FEof is
    // set with no further fill. With 100 bytes and buffer 64 the second fill takes 36, and reading
    // them ends the stream with FRefillCount 2.
    void Advance() {
        if (FBytePos != FDataSize) {
            return;
        }
        if (FDataSize == FBufferSize) {
            Refill();
            FBytePos = 0;
        } else {
            FEof = true;
        }
    }

    // The data read, not owned.
    const std::vector<uint8_t>* FData;
    int32_t FBufferSize;
    // Index of the current byte in the window, and FBitsLeft the bits of it still unread; 8 means
    // byte-aligned.
    int32_t FBytePos = 0;
    int32_t FBitsLeft = 8;
    // Bytes in the current window; below FBufferSize only on the last fill.
    int32_t FDataSize = 0;
    // Offset of the window in the data, and FNextFill where the next fill starts.
    int64_t FBufferStart = 0;
    int64_t FNextFill = 0;
};

// Counts the entries of /proc/self/fd; the tests compare counts before and after a failed open to
// show no descriptor is left open.
int CountOpenDescriptors() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
}

TEST(StartCodeScan, BlockSearchesAgreeWithByteByByteSearch) {
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 3000; ++round) {
        const std::vector<uint8_t> data = RandomStream(rng, 1 + rng() % 400, round % 2 == 1);
        const int32_t size = static_cast<int32_t>(data.size());
        const int32_t begin = static_cast<int32_t>(rng() % size);
        const int32_t end = begin + static_cast<int32_t>(rng() % (size - begin + 1));
        // Up to two bits carried in from bytes before begin, started at each value 0 to 3 so a
        // prefix can span the calls.
        const uint32_t history = rng() % 4;
        uint32_t expectedHistory = history, blockHistory = history, portableHistory = history;
        const int32_t expected = FindStartCodeEndByteByByte(data.data(), begin, end, expectedHistory);
        ASSERT_EQ(FindStartCodeEnd(data.data(), begin, end, blockHistory), expected) << "round " << round;
        ASSERT_EQ(FindStartCodeEndPortable(data.data(), begin, end, portableHistory), expected);
        // The history is compared only when nothing is found, the case where it carries into the
        // next call.
        if (expected < 0) {
            ASSERT_EQ(blockHistory, expectedHistory);
            ASSERT_EQ(portableHistory, expectedHistory);
        }
        // Passing over the prefixes followed by a value in a range, as repeated searches would.
        const uint8_t first = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 1);
        // Mostly 1 and 0xAF, the slice range the analyser passes over, but one time in four a
        // random byte, which may give first above last and so an empty range.
        const uint8_t last = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 0xAF);
        uint32_t repeatedHistory = history;
        int32_t from = begin;
        int32_t stop = -1;
        for (;;) {
            stop = FindStartCodeEndByteByByte(data.data(), from, end, repeatedHistory);
            // The repeated search stops at no prefix, at a prefix whose value byte is at or past
            // end and so unknown, or at a value outside the range; otherwise it resumes from the
            // value byte.
            if (stop < 0 || stop + 1 >= end || data[stop + 1] < first || data[stop + 1] > last) {
                break;
            }
            from = stop + 1;
        }
        for (const TScanKernel kernel : AvailableScanKernels()) {
            uint32_t outsideHistory = history;
            ASSERT_EQ(
                FindStartCodeEndOutsideWith(kernel, data.data(), begin, end, outsideHistory, first, last),
                stop)
                << "round " << round << " kernel " << static_cast<int>(kernel);
            if (stop < 0) {
                // Only a zero last byte matters to the next search (a prefix needs both bytes zero).
                const auto effective = [](uint32_t h) { return (h & 2) != 0 ? h : 0; };
                ASSERT_EQ(effective(outsideHistory), effective(repeatedHistory)) << "round " << round;
            }
        }
    }
}

// Random files, random buffer sizes and a random mix of every read operation: after each step the
// file reader must return what the reference returns and agree on FEof, Position and FRefillCount.
TEST(FileBitStream, MatchesByteByByteReferenceOnRandomData) {
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    TempDir dir;
    const std::string path = dir.File("random.m2v");
    for (int round = 0; round < 300; ++round) {
        const std::vector<uint8_t> data = RandomStream(rng, 1 + rng() % 3000, round % 2 == 1);
        WriteFileBytes(path, data);
        const int32_t bufferSize = 1 + static_cast<int32_t>(rng() % 300);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(data.size()) +
                     " bytes, buffer " + std::to_string(bufferSize));
        TReferenceReader expected(data, bufferSize);
        TFileBitStream reader(path, bufferSize);
        // Runs 400 steps, or once the reference has ended, stops at the next step 49, 99 and so
        // on, so some steps always read past the end.
        for (int step = 0; step < 400 && !(expected.FEof && step % 50 == 49); ++step) {
            const int op = static_cast<int>(rng() % 11);
            const uint32_t count = rng() % 33;
            if (op < 3) {
                ASSERT_EQ(reader.FindPattern(1, 24), expected.FindPattern(1, 24)) << "step " << step;
            } else if (op < 4) {
                ASSERT_EQ(reader.FindPattern(0x1B3, 32), expected.FindPattern(0x1B3, 32)) << "step " << step;
            } else if (op < 6) {
                ASSERT_EQ(reader.PeekBits(static_cast<int32_t>(count)),
                          expected.PeekBits(static_cast<int32_t>(count)))
                    << "step " << step;
            } else if (op < 7) {
                ASSERT_EQ(reader.ReadBit(), expected.ReadBit()) << "step " << step;
            } else if (op < 9) {
                ASSERT_EQ(reader.ReadBits(count), expected.ReadBits(count)) << "step " << step;
            } else if (op < 10) {
                ASSERT_EQ(reader.ReadBits(8), expected.ReadBits(8)) << "step " << step;
            } else {
                // The slice skip: one call against a search per start code in the range.
                bool found = expected.FindPattern(1, 24);
                // FEof is checked first so a prefix ending the file, whose peeked value is 0, does
                // not start another search.
                while (found && !expected.FEof && expected.PeekBits(8) >= 0x01 &&
                       expected.PeekBits(8) <= 0xAF) {
                    found = expected.FindPattern(1, 24);
                }
                ASSERT_EQ(reader.FindStartCodeOutside(0x01, 0xAF), found) << "step " << step;
            }
            ASSERT_EQ(reader.FEof, expected.FEof) << "step " << step;
            ASSERT_EQ(reader.Position(), expected.Position()) << "step " << step;
            ASSERT_EQ(reader.FRefillCount, expected.FRefillCount) << "step " << step;
        }
    }
}

// A scan as the analyser does it: every start code and its value, over buffers of many sizes.
TEST(FileBitStream, FindsEveryStartCodeAcrossBufferEdges) {
    const uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    TempDir dir;
    const std::string path = dir.File("scan.m2v");
    const std::vector<uint8_t> data = RandomStream(rng, 20000);
    WriteFileBytes(path, data);
    // Sizes of 1 to 5, around 16 and 64, and the file size and one more, so prefixes fall across
    // window edges and the whole file fits one fill with or without a second, failed one.
    for (int32_t bufferSize : {1, 2, 3, 4, 5, 15, 16, 17, 63, 64, 65, 100, 4096, 20000, 20001}) {
        SCOPED_TRACE("buffer " + std::to_string(bufferSize));
        TReferenceReader expected(data, bufferSize);
        TFileBitStream reader(path, bufferSize);
        while (true) {
            const bool found = reader.FindPattern(1, 24);
            ASSERT_EQ(found, expected.FindPattern(1, 24));
            ASSERT_EQ(reader.Position(), expected.Position());
            ASSERT_EQ(reader.FRefillCount, expected.FRefillCount);
            ASSERT_EQ(reader.FEof, expected.FEof);
            if (!found) {
                break;
            }
            ASSERT_EQ(reader.PeekBits(8), expected.PeekBits(8));
        }
    }
}

class FileBitStreamFile : public ::testing::Test {
  protected:
    // Each call overwrites the same path, so a test may build several readers over different
    // bytes.
    std::string Make(const std::vector<uint8_t>& bytes) {
        WriteFileBytes(FPath, bytes);
        return FPath;
    }
    TempDir FDir;
    std::string FPath = FDir.File("stream.m2v");
};

TEST_F(FileBitStreamFile, DeliversBitsMostSignificantFirstAndReadsUnalignedBytes) {
    TFileBitStream reader(Make({0xA5, 0x3C, 0xFF}), 2);
    EXPECT_EQ(reader.ReadBit(), 1u);
    EXPECT_EQ(reader.ReadBit(), 0u);
    EXPECT_EQ(reader.ReadBits(3), 0b100u);
    // Three bits left in 0xA5 (101) and the first five of 0x3C (00111).
    EXPECT_EQ(reader.PeekBits(8), 0b10100111u);
    EXPECT_EQ(reader.ReadBits(8), 0b10100111u);
    EXPECT_EQ(reader.ReadBits(0), 0u);
    // Thirteen bits are read, but the second byte is not finished, so the position is still 1.
    EXPECT_EQ(reader.Position(), 1);
    // The three bits left of 0x3C (100) and all of 0xFF; reading the last byte sets FEof and the
    // position becomes 3.
    EXPECT_EQ(reader.ReadBits(11), 0b10011111111u);
    EXPECT_TRUE(reader.FEof);
    EXPECT_EQ(reader.Position(), 3);
}

TEST_F(FileBitStreamFile, ReadsZeroOnEveryPathAfterTheEnd) {
    TFileBitStream reader(Make({0x12, 0x34}), 16);
    EXPECT_EQ(reader.ReadBits(16), 0x1234u);
    ASSERT_TRUE(reader.FEof);
    EXPECT_EQ(reader.ReadBit(), 0u);
    EXPECT_EQ(reader.ReadBits(8), 0u);
    EXPECT_EQ(reader.ReadBits(5), 0u);
    EXPECT_EQ(reader.PeekBits(8), 0u);
    EXPECT_FALSE(reader.FindPattern(1, 24));
    EXPECT_EQ(reader.Position(), 2);
}

TEST_F(FileBitStreamFile, BytesPastTheEndCountAsZeroInAWiderRead) {
    // Buffer 4 over two bytes: the second read gets 0xCD and a zero byte for the missing one, and
    // the peek before it agrees.
    TFileBitStream reader(Make({0xAB, 0xCD}), 4);
    reader.ReadBits(8);
    EXPECT_EQ(reader.PeekBits(16), 0xCD00u);
    EXPECT_EQ(reader.ReadBits(16), 0xCD00u);
}

TEST_F(FileBitStreamFile, FileOfExactlyOneBufferEndsWithASecondFailedFill) {
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Bytes 7 to 70, all distinct, so a misplaced byte cannot pass the comparison.
        bytes[i] = static_cast<uint8_t>(i + 7);
    }
    TFileBitStream reader(Make(bytes), 64);
    EXPECT_EQ(reader.FRefillCount, 1);
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        ASSERT_EQ(reader.ReadBits(8), bytes[i]);
    }
    EXPECT_FALSE(reader.FEof);
    EXPECT_EQ(reader.ReadBits(8), bytes.back());
    EXPECT_TRUE(reader.FEof);
    EXPECT_EQ(reader.FRefillCount, 2);
    EXPECT_EQ(reader.Position(), 64);
}

TEST_F(FileBitStreamFile, ThreeBytePrefixFileIsFoundWithTheEndReached) {
    // The buffer is far larger than the file, so the single fill is short; the prefix uses the
    // last byte, yet the search succeeds and the value peeked after it is 0.
    TFileBitStream reader(Make({0x00, 0x00, 0x01}), 524280);
    EXPECT_TRUE(reader.FindPattern(1, 24));
    EXPECT_TRUE(reader.FEof);
    EXPECT_EQ(reader.PeekBits(8), 0u);
    EXPECT_EQ(reader.Position(), 3);
}

// Found by fuzzing: a prefix ending the file is followed by the value 0 as far as a peek goes, so a
// search passing over a range that holds 0 must go on and fail at the end, as the repeated pattern
// search does; a range without 0 stops there. Buffer sizes put the prefix at a buffer's end or not.
TEST_F(FileBitStreamFile, SearchOutsideARangeHoldingZeroFailsAtAPrefixEndingTheFile) {
    const std::vector<uint8_t> bytes = {0xAA, 0x00, 0x00, 0x01};
    for (int32_t bufferSize : {1, 2, 3, 4, 64}) {
        SCOPED_TRACE(bufferSize);
        for (const auto& [first, last, found] : {std::tuple{0, 0xAF, false}, std::tuple{1, 0xAF, true}}) {
            TFileBitStream reader(Make(bytes), bufferSize);
            TReferenceReader expected(bytes, bufferSize);
            bool modelFound = expected.FindPattern(1, 24);
            while (modelFound && expected.PeekBits(8) >= static_cast<uint32_t>(first) &&
                   expected.PeekBits(8) <= static_cast<uint32_t>(last)) {
                modelFound = expected.FindPattern(1, 24);
            }
            EXPECT_EQ(modelFound, found);
            EXPECT_EQ(reader.FindStartCodeOutside(static_cast<uint8_t>(first), static_cast<uint8_t>(last)),
                      found);
            EXPECT_TRUE(reader.FEof);
            EXPECT_EQ(reader.Position(), 4);
        }
    }
}

TEST_F(FileBitStreamFile, PositionAfterAPrefixIsTheStartCodeValueOffset) {
    TFileBitStream reader(Make({0x00, 0x00, 0x01, 0xB3, 0x16, 0x00, 0x00, 0x00, 0x01, 0xB8, 0x00}), 524280);
    ASSERT_TRUE(reader.FindPattern(1, 24));
    EXPECT_EQ(reader.Position(), 3);
    EXPECT_EQ(reader.PeekBits(8), 0xB3u);
    EXPECT_EQ(reader.Position(), 3);
    ASSERT_TRUE(reader.FindPattern(1, 24));
    EXPECT_EQ(reader.Position(), 9);
    EXPECT_EQ(reader.PeekBits(8), 0xB8u);
    EXPECT_FALSE(reader.FindPattern(1, 24));
    EXPECT_TRUE(reader.FEof);
    EXPECT_EQ(reader.Position(), 11);
}

// Reading 3 bits first makes the search start at byte 1. The lone 0x02 follows two zeros, which
// would need to be 0x01 to make a prefix, so the search fails at byte 1000.
TEST_F(FileBitStreamFile, SearchWithoutPrefixRunsToTheEndOfAThousandBytes) {
    std::vector<uint8_t> bytes(1000, 0x00);
    bytes[500] = 0x02;
    TFileBitStream reader(Make(bytes), 64);
    reader.ReadBits(3);
    EXPECT_FALSE(reader.FindPattern(1, 24));
    EXPECT_TRUE(reader.FEof);
    EXPECT_EQ(reader.Position(), 1000);
}

TEST_F(FileBitStreamFile, PrefixEndingOnTheLastByteOfAFullBufferIsFound) {
    // Buffer of 8: the prefix occupies bytes 5..7 and the file ends there.
    TFileBitStream reader(Make({0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x00, 0x01}), 8);
    EXPECT_TRUE(reader.FindPattern(1, 24));
    EXPECT_TRUE(reader.FEof);
    // Reading the last byte of the full buffer tries one more fill, which finds nothing.
    EXPECT_EQ(reader.FRefillCount, 2);
    EXPECT_EQ(reader.Position(), 8);
}

// A look-ahead that runs past a full buffer: its value is what the next read returns, whether 0, 1,
// 2, 3, 4 or more bytes follow in the file, and the following reads deliver every byte once.
TEST_F(FileBitStreamFile, PeekPastAFullBufferMatchesTheNextRead) {
    for (int following = 0; following <= 5; ++following) {
        SCOPED_TRACE(std::to_string(following) + " bytes after the buffer");
        std::vector<uint8_t> bytes = {0x00, 0x00, 0x01, 0xB5, 0x00, 0x00, 0x01, 0x8C};
        for (int i = 0; i < following; ++i) {
            bytes.push_back(static_cast<uint8_t>(0xA1 + i));
        }
        // Buffer 8 holds exactly the eight fixed bytes, so the following ones can only come from a
        // second fill.
        TFileBitStream reader(Make(bytes), 8);
        ASSERT_TRUE(reader.FindPattern(1, 24));
        reader.ReadBits(8);
        ASSERT_TRUE(reader.FindPattern(1, 24));
        reader.ReadBits(4);  // four bits of 0x8C are left in the buffer
        // 0xC, then the first following byte's high nibble, or zeros past the end.
        const uint32_t expected8 = following > 0 ? 0xCAu : 0xC0u;
        // The four bits left of 0x8C and the next four bytes, zeros past the end; shifting right
        // by 4 keeps the top 32 bits, so with no following bytes 0xC00000000 gives 0xC0000000.
        uint64_t next36 = 0xC;
        for (int i = 0; i < 4; ++i) {
            next36 = (next36 << 8) | (i < following ? bytes[8 + i] : 0);
        }
        const uint32_t expected32 = static_cast<uint32_t>(next36 >> 4);
        EXPECT_EQ(reader.PeekBits(8), expected8);
        EXPECT_EQ(reader.PeekBits(32), expected32);
        // Peeking past the buffer has not counted a fill; the read at the next step does.
        EXPECT_EQ(reader.FRefillCount, 1);
        EXPECT_EQ(reader.ReadBits(8), expected8);
        EXPECT_EQ(reader.FRefillCount, 2);
        reader.ReadBits(4);
        for (int i = 1; i < following; ++i) {
            ASSERT_EQ(reader.ReadBits(8), bytes[8 + i]);
        }
        EXPECT_TRUE(reader.FEof);
        EXPECT_EQ(reader.Position(), static_cast<int64_t>(bytes.size()));
    }
}

TEST_F(FileBitStreamFile, PeekChangesNeitherStateNorFileOffset) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 40; ++i) {
        // Bytes i * 37 + 5 taken modulo 256, so neighbouring bytes differ; with buffer 6, 5-bit
        // reads and peeks of up to 32 bits cross window edges at every bit offset.
        bytes.push_back(static_cast<uint8_t>(i * 37 + 5));
    }
    const std::string path = Make(bytes);
    TReferenceReader expected(bytes, 6);
    TFileBitStream reader(path, 6);
    for (int step = 0; step < 60; ++step) {
        for (int32_t count : {1, 7, 8, 13, 24, 32}) {
            ASSERT_EQ(reader.PeekBits(count), expected.PeekBits(count));
        }
        ASSERT_EQ(reader.Position(), expected.Position());
        ASSERT_EQ(reader.FRefillCount, expected.FRefillCount);
        ASSERT_EQ(reader.ReadBits(5), expected.ReadBits(5));
    }
}

// The message of an open failure, as the exception carries it for the caller's message box.
std::string OpenFailure(const std::string& path, int32_t bufferSize) {
    // what() is the same generic text for every failure; the detail is in Message(). Without a
    // throw the test fails and returns an empty string.
    try {
        TFileBitStream reader(path, bufferSize);
    } catch (const EParserFileException& e) {
        EXPECT_STREQ(e.what(), "File error!");
        return e.Message();
    }
    ADD_FAILURE() << "no exception";
    return "";
}

TEST_F(FileBitStreamFile, EmptyFileThrowsWithTheReadMessage) {
    // An empty file is refused with the read message, and neither a descriptor nor a lock stays
    // behind.
    const std::string path = Make({});
    const int descriptors = CountOpenDescriptors();
    EXPECT_EQ(OpenFailure(path, 524280), "Unable to read from file " + path + ".");
    EXPECT_EQ(CountOpenDescriptors(), descriptors);
    EXPECT_FALSE(IsFileLocked(path.c_str()));
}

TEST_F(FileBitStreamFile, UnopenablePathsThrowWithTheOpenMessageAndItsReason) {
    const std::string missing = FDir.File("missing.m2v");
    const std::string folder = FDir.path().string();
    const std::string pipe = FDir.File("pipe");
    // A FIFO, like /dev/zero below, opens as something other than a regular file, and the reader
    // refuses it with that reason.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::pair<std::string, std::string> cases[] = {
        {missing, "No such file or directory"},
        {folder, "Is a directory"},
        {pipe, "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
    };
    for (const auto& [path, reason] : cases) {
        const int descriptors = CountOpenDescriptors();
        EXPECT_EQ(OpenFailure(path, 524280), "Unable to open file " + path + " for reading. " + reason + ".");
        EXPECT_EQ(CountOpenDescriptors(), descriptors);
    }
}

TEST_F(FileBitStreamFile, ReadersShareTheFileAndAWriterKeepsThemOut) {
    const std::string path = Make({0x00, 0x00, 0x01, 0xB3});
    {
        // Readers take a shared lock: a second one opens while the first holds it, and closing the
        // first leaves the file locked by the second until both are gone.
        TFileBitStream first(path, 16);
        EXPECT_TRUE(IsFileLocked(path.c_str()));
        TFileBitStream second(path, 16);
        EXPECT_TRUE(second.FindPattern(1, 24));
        first.CloseFile();
        EXPECT_TRUE(IsFileLocked(path.c_str()));
    }
    EXPECT_FALSE(IsFileLocked(path.c_str()));

    // A tool changing the file holds the exclusive lock; the reader names the holder where the system
    // lists it.
    const int writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(TryLockExclusive(writer));
    {
        const std::string message = OpenFailure(path, 16);
        const std::string prefix =
            "Unable to open file " + path + " for reading. " + path + " is being changed by another program";
        EXPECT_EQ(message.substr(0, prefix.size()), prefix);
        const std::string pid = " (pid " + std::to_string(::getpid()) + ").";
        EXPECT_TRUE(message == prefix + "." || message == prefix + pid) << message;
        if (::access("/proc/locks", R_OK) == 0) {
            EXPECT_EQ(message, prefix + pid);
        }
    }
    ::close(writer);
    // With the lock released the file opens again and its size is read as 4.
    TFileBitStream after(path, 16);
    EXPECT_EQ(after.FileSize(), 4);
}

TEST_F(FileBitStreamFile, LastWriteTimeIsAFileTimeWithFullPrecision) {
    const std::string path = Make({0x00});
    // 2020-01-01 00:00:00.1234567 UTC.
    const timespec times[2] = {{1577836800, 123456789}, {1577836800, 123456789}};
    // The count is in units of 100 nanoseconds, so 123456789 ns adds 1234567 in the low digits;
    // the second time, 123456889 ns, gives 1234568, showing that the sub-unit remainder is
    // truncated, not rounded.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    {
        TFileBitStream reader(path, 16);
        EXPECT_EQ(reader.GetLastWriteTime(), 132223104001234567ull);
    }
    const timespec later[2] = {{1577836800, 123456889}, {1577836800, 123456889}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    TFileBitStream reader(path, 16);
    EXPECT_EQ(reader.GetLastWriteTime(), 132223104001234568ull);
}

}  // namespace
}  // namespace velmora
