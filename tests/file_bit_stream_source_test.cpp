// The bit reader over a byte source: over the video of a program or transport stream it reads what it
// reads over the extracted elementary stream, step by step, with the same positions, refills and end,
// reading ahead on a second thread or not; the source's messages and errors reach the caller.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "container/container_file.h"
#include "io/file_bit_stream.h"
#include "io/read_ahead.h"
#include "io/source_blocks.h"
#include "support/container_builder.h"
#include "support/message_capture.h"
#include "support/random_stream.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::TBytes;
using test::TempDir;
using test::operator+;

std::string Data(const std::string& Name) {
    return std::string(VELMORA_TEST_DATA_DIR) + "/" + Name;
}

// Keeps the process on one processor while it lives: the reader then fills its buffers in turn
// instead of on a second thread.
class TOneProcessor {
  public:
    TOneProcessor() {
        EXPECT_EQ(::sched_getaffinity(0, sizeof FAll, &FAll), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &FAll)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        EXPECT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    }
    ~TOneProcessor() { ::sched_setaffinity(0, sizeof FAll, &FAll); }
    TOneProcessor(const TOneProcessor&) = delete;
    TOneProcessor& operator=(const TOneProcessor&) = delete;

  private:
    cpu_set_t FAll;
};

// Opens the video of stream Index of the file; an elementary stream is read as it is.
TByteSourceFactory VideoOf(const std::string& Name, size_t Index = 0) {
    return [Name, Index](int Fd, TSourceLog Log) -> std::unique_ptr<IByteSource> {
        const TContainerInfo info = ProbeContainer(Fd, Name);
        if (info.Format.Kind == TContainerKind::Elementary) {
            return nullptr;
        }
        return OpenVideoSource(Fd, Name, info, Index, std::move(Log));
    };
}

// A random mix of every read operation on both readers, compared after each step, until some steps
// past the end. FileOffset never goes back and ends at the file's size.
void ExpectSameReading(TFileBitStream& Plain, TFileBitStream& Source, std::mt19937& Random) {
    int64_t fileOffset = 0;
    for (int step = 0, afterEnd = 0; afterEnd < 20; ++step) {
        const int op = static_cast<int>(Random() % 11);
        const uint32_t count = Random() % 33;
        if (op < 3) {
            ASSERT_EQ(Source.FindPattern(1, 24), Plain.FindPattern(1, 24)) << "step " << step;
        } else if (op < 4) {
            ASSERT_EQ(Source.FindPattern(0x1B3, 32), Plain.FindPattern(0x1B3, 32)) << "step " << step;
        } else if (op < 6) {
            const auto peek = static_cast<int32_t>(count);
            ASSERT_EQ(Source.PeekBits(peek), Plain.PeekBits(peek)) << "step " << step;
        } else if (op < 7) {
            ASSERT_EQ(Source.ReadBit(), Plain.ReadBit()) << "step " << step;
        } else if (op < 9) {
            ASSERT_EQ(Source.ReadBits(count), Plain.ReadBits(count)) << "step " << step;
        } else if (op < 10) {
            ASSERT_EQ(Source.ReadBits(8), Plain.ReadBits(8)) << "step " << step;
        } else {
            ASSERT_EQ(Source.FindStartCodeOutside(0x01, 0xAF), Plain.FindStartCodeOutside(0x01, 0xAF))
                << "step " << step;
        }
        ASSERT_EQ(Source.FEof, Plain.FEof) << "step " << step;
        ASSERT_EQ(Source.Position(), Plain.Position()) << "step " << step;
        ASSERT_EQ(Source.FRefillCount, Plain.FRefillCount) << "step " << step;
        ASSERT_GE(Source.FileOffset(), fileOffset) << "step " << step;
        fileOffset = Source.FileOffset();
        afterEnd += Plain.FEof ? 1 : 0;
    }
    EXPECT_EQ(Source.FileOffset(), Source.FileSize());
    EXPECT_EQ(Plain.FileOffset(), Plain.FileSize());
}

struct TFixture {
    const char* File;
    size_t Stream;
    const char* Video;  // the elementary stream it was muxed from
};

// The ffmpeg fixtures, over buffers that cut them anywhere, at a TS packet, at a pack and whole.
TEST(FileBitStreamSource, ReadsTheFixturesAsTheirElementaryStreams) {
    const uint32_t seed = test::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const TFixture fixtures[] = {
        {"pal_gop_seq.vob", 0, "pal_gop_seq.m2v"},          {"pal_gop_seq.mpg", 0, "pal_gop_seq.m2v"},
        {"pal_gop_seq.ts", 0, "pal_gop_seq.m2v"},           {"pal_gop_seq.m2ts", 0, "pal_gop_seq.m2v"},
        {"two_videos.vob", 1, "foreign_packets_clean.m2v"},
    };
    for (const bool ahead : {true, false}) {
        const std::unique_ptr<TOneProcessor> inTurn = ahead ? nullptr : std::make_unique<TOneProcessor>();
        ASSERT_TRUE(ahead || !ReadAheadPays());
        for (const TFixture& f : fixtures) {
            // A tiny buffer read ahead costs a hand-over between threads every few bytes: tiny ones
            // are read in turn here, and ahead on the small streams of the random round trip.
            const std::vector<int32_t> sizes = ahead ? std::vector<int32_t>{188, 4099, 524280}
                                                     : std::vector<int32_t>{1, 5, 188, 2048, 524280};
            for (const int32_t bufferSize : sizes) {
                SCOPED_TRACE(std::string(f.File) + ", buffer " + std::to_string(bufferSize) +
                             (ahead ? ", read ahead" : ", in turn"));
                TFileBitStream plain(Data(f.Video), bufferSize);
                TFileBitStream source(Data(f.File), bufferSize, VideoOf(Data(f.File), f.Stream), nullptr);
                ExpectSameReading(plain, source, random);
            }
        }
    }
}

// Random video muxed into program and transport streams (damaged ones too) with random packet
// sizes, read through random buffer sizes.
TEST(FileBitStreamSource, RandomMuxedStreamsReadAsTheirVideo) {
    const uint32_t seed = test::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TempDir dir;
    for (int round = 0; round < 30; ++round) {
        const size_t size = 1 + random() % 30000;
        const TBytes video = test::RandomStream(random, size, round % 2 == 1);
        TBytes fromTs;
        const TBytes ts = test::RandomTransportStream(video, random, round % 3 == 2, &fromTs);
        // A damaged stream gives back less than the video it was made from.
        const std::tuple<std::string, TBytes, TBytes> containers[] = {
            {dir.File("video.mpg"), test::RandomProgramStream(video, random), video},
            {dir.File("video.ts"), ts, fromTs},
        };
        const int32_t bufferSize = 1 + static_cast<int32_t>(random() % (round % 4 == 0 ? 40000 : 700));
        for (const auto& [name, bytes, delivered] : containers) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + name + ", buffer " +
                         std::to_string(bufferSize));
            if (delivered.empty()) {
                continue;  // nothing to read: the reader refuses an empty stream either way
            }
            test::WriteFileBytes(name, bytes);
            test::WriteFileBytes(dir.File("video.m2v"), delivered);
            TFileBitStream plain(dir.File("video.m2v"), bufferSize);
            TFileBitStream source(name, bufferSize, VideoOf(name), nullptr);
            ExpectSameReading(plain, source, random);
        }
    }
}

// A source's messages come on the reading thread with the buffer that holds their offset, or the
// one before it (whose read took the first bytes of the next): "... before offset X".
TEST(FileBitStreamSource, MessagesArriveOnTheReadingThreadWithTheirBuffer) {
    std::mt19937 random(7);
    const TBytes video = test::RandomStream(random, 60000, true);
    TempDir dir;
    const std::string name = dir.File("damaged.ts");
    // Damage enough for a few dozen messages.
    test::WriteFileBytes(name, test::RandomTransportStream(video, random, true));
    test::TMessageCapture expected;
    {
        const TReadOnlyFile file(name);
        const auto source =
            OpenVideoSource(file.Fd(), name, ProbeContainer(file.Fd(), name), 0, expected.TextSink());
        TBytes sink(4096);
        while (source->Read(sink.data(), static_cast<int64_t>(sink.size())) > 0) {
        }
    }
    ASSERT_GT(expected.Texts().size(), 5u);
    for (const bool ahead : {true, false}) {
        const std::unique_ptr<TOneProcessor> inTurn = ahead ? nullptr : std::make_unique<TOneProcessor>();
        for (const int32_t bufferSize : {100, 4096}) {
            SCOPED_TRACE("buffer " + std::to_string(bufferSize) + (ahead ? ", read ahead" : ", in turn"));
            struct TArrival {
                std::string Text;
                int64_t Refills;
                std::thread::id Thread;
            };
            std::vector<TArrival> arrivals;
            const TFileBitStream* reader = nullptr;
            TFileBitStream stream(name, bufferSize, VideoOf(name), [&](const std::string& Text) {
                arrivals.push_back({Text, reader ? reader->FRefillCount : 1, std::this_thread::get_id()});
            });
            reader = &stream;
            while (!stream.FEof) {
                stream.ReadBits(8);
            }
            std::vector<std::string> texts;
            for (const TArrival& a : arrivals) {
                texts.push_back(a.Text);
                EXPECT_EQ(a.Thread, std::this_thread::get_id());
                const size_t at = a.Text.find("before offset ");
                if (at == std::string::npos) {
                    continue;
                }
                const int64_t offset = std::stoll(a.Text.substr(at + 14));
                const int64_t bufferStart = (a.Refills - 1) * bufferSize;
                EXPECT_LE(bufferStart, offset) << a.Text;
                EXPECT_LE(offset, bufferStart + bufferSize + TSourceBlocks::kTail) << a.Text;
            }
            EXPECT_EQ(texts, expected.Texts());
        }
    }
}

// A source of Good bytes 0xA5 that then fails, as a file on a failing disk does, or ends.
class TFakeSource : public IByteSource {
  public:
    TFakeSource(int64_t Good, bool Fails) : FGood(Good), FFails(Fails) {}
    int64_t Read(uint8_t* Data, int64_t Count) override {
        if (FFails && FPosition + Count > FGood) {
            throw EByteSourceError("Unable to read from file disk.ts: Input/output error");
        }
        const int64_t n = std::min(Count, FGood - FPosition);
        std::fill(Data, Data + n, uint8_t{0xA5});
        FPosition += n;
        return n;
    }
    int64_t Skip(int64_t) override { return 0; }  // the bit reader never skips
    int64_t Position() const override { return FPosition; }
    int64_t FileOffset() const override { return FPosition; }

  private:
    int64_t FGood;
    bool FFails;
    int64_t FPosition = 0;
};

// A read error ends the stream at the buffer it struck and is told; an error while the source is
// made, and a file with no video, refuse the file as an unreadable one would be, leaving nothing open.
TEST(FileBitStreamSource, ReadErrorsEndTheStreamOrRefuseTheFile) {
    TempDir dir;
    const std::string name = dir.File("disk.ts");
    test::WriteFileBytes(name, TBytes(1000, 0x47));
    std::vector<std::string> messages;
    TFileBitStream reader(
        name, 64, [](int, TSourceLog) { return std::make_unique<TFakeSource>(200, true); },
        [&](const std::string& Text) { messages.push_back(Text); });
    int64_t bytes = 0;
    while (!reader.FEof) {
        ASSERT_EQ(reader.ReadBits(8), 0xA5u);
        ++bytes;
    }
    // Blocks of 64 and the 4 bytes behind each: the read for the fourth block fails, and what came
    // before it (the first 4 bytes of that block with the third) is read.
    EXPECT_EQ(bytes, 3 * 64 + 4);
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to read from file disk.ts: Input/output error"});

    const std::vector<std::pair<std::string, TByteSourceFactory>> refusals = {
        {"an error", [](int, TSourceLog) -> std::unique_ptr<IByteSource> { throw EByteSourceError("gone"); }},
        {"no video", [](int, TSourceLog) { return std::make_unique<TFakeSource>(0, false); }},
    };
    for (const auto& [what, factory] : refusals) {
        SCOPED_TRACE(what);
        const auto descriptors = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                               std::filesystem::directory_iterator());
        try {
            TFileBitStream reader(name, 64, factory, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const EParserFileException& e) {
            EXPECT_EQ(e.Message(), "Unable to read from file " + name + ".");
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                std::filesystem::directory_iterator()),
                  descriptors);
    }
}

}  // namespace
}  // namespace velmora
