// Random access to the video of a container, as the editing tools will read it: reads at random
// offsets and lengths, going straight on, jumping back and past the end, give the bytes of the
// demultiplexed stream, with the index of restart points kept sparse.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "container/container_file.h"
#include "container/video_bytes.h"
#include "io/file_stream_bytes.h"
#include "support/container_builder.h"
#include "support/random_stream.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::TBytes;

std::string Data(const std::string& Name) {
    return std::string(VELMORA_TEST_DATA_DIR) + "/" + Name;
}

// Reads as the tools do, compared with Video: long copies in pieces, a few bytes where a picture
// starts, the next read going on from the last, reads that run past the end or start beyond it.
void ExpectReadsMatch(IStreamBytes& Bytes, const TBytes& Video, std::mt19937& Random) {
    const auto size = static_cast<int64_t>(Video.size());
    auto below = [&](int64_t Limit) { return static_cast<int64_t>(Random() % static_cast<uint64_t>(Limit)); };
    int64_t next = 0;
    for (int read = 0; read < 300; ++read) {
        int64_t offset = next;
        int64_t count = 1 + below(5000);
        switch (Random() % 4) {
            case 0:  // go on from the last read
                break;
            case 1:  // the start code of a picture
                offset = below(size + 1);
                count = 4;
                break;
            case 2:
                offset = below(size + 200);
                count = 1 + below(20000);
                break;
            default:  // a long copy in 64 KiB pieces, read as one here
                offset = below(size + 1);
                count = size - offset + below(100);
                break;
        }
        TBytes got(static_cast<size_t>(count));
        got.resize(static_cast<size_t>(Bytes.ReadAt(got.data(), count, offset)));
        const int64_t from = std::min(offset, size);
        const TBytes expected(Video.begin() + from, Video.begin() + std::min(offset + count, size));
        ASSERT_EQ(got, expected) << "read " << read << ": " << count << " bytes at " << offset;
        next = offset + static_cast<int64_t>(got.size());
    }
    EXPECT_EQ(Bytes.Size(), size);
}

struct TFixture {
    const char* File;
    size_t Stream;
    const char* Video;
};

TEST(ContainerVideoBytes, ReadsTheFixturesAtAnyOffset) {
    const uint32_t seed = test::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const TFixture fixtures[] = {
        {"pal_gop_seq.vob", 0, "pal_gop_seq.m2v"},          {"pal_gop_seq.mpg", 0, "pal_gop_seq.m2v"},
        {"pal_gop_seq.ts", 0, "pal_gop_seq.m2v"},           {"pal_gop_seq.m2ts", 0, "pal_gop_seq.m2v"},
        {"two_videos.vob", 1, "foreign_packets_clean.m2v"},
    };
    for (const TFixture& f : fixtures) {
        const TBytes video = test::ReadFileBytes(Data(f.Video));
        const TReadOnlyFile file(Data(f.File));
        const TContainerInfo info = ProbeContainer(file.Fd(), Data(f.File));
        for (const int64_t spacing : {int64_t{1}, int64_t{3000}, TVideoIndex::kDefaultSpacing}) {
            SCOPED_TRACE(std::string(f.File) + ", restart points " + std::to_string(spacing) +
                         " bytes apart");
            TContainerVideoBytes bytes(file.Fd(), Data(f.File), info, f.Stream, spacing);
            ExpectReadsMatch(bytes, video, random);
            // One point per PES packet at most, and never closer than the spacing.
            EXPECT_LE(bytes.IndexSize(), video.size() / static_cast<size_t>(spacing) + 1);
        }
    }
}

// Starting again at a restart point must give what the whole pass gives, also after lost, repeated
// and scrambled packets and garbage between them.
TEST(ContainerVideoBytes, RandomAndDamagedStreamsReadAsTheyDemultiplex) {
    const uint32_t seed = test::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    test::TempDir dir;
    for (int round = 0; round < 12; ++round) {
        const TBytes video = test::RandomStream(random, 1 + random() % 60000);
        TBytes fromTs;
        const TBytes ts = test::RandomTransportStream(video, random, round % 2 == 1, &fromTs);
        const std::tuple<std::string, TBytes, TBytes> containers[] = {
            {dir.File("video.mpg"), test::RandomProgramStream(video, random), video},
            {dir.File("video.ts"), ts, fromTs},
        };
        for (const auto& [name, bytes, delivered] : containers) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + name);
            test::WriteFileBytes(name, bytes);
            const TReadOnlyFile file(name);
            const TContainerInfo info = ProbeContainer(file.Fd(), name);
            const int64_t spacing = 1 + static_cast<int64_t>(random() % 5000);
            TContainerVideoBytes reader(file.Fd(), name, info, 0, spacing);
            ExpectReadsMatch(reader, delivered, random);
        }
    }
}

// An elementary stream is the file itself: read in place, with its descriptor for kernel copies.
TEST(ContainerVideoBytes, AnElementaryStreamIsReadInPlace) {
    std::mt19937 random(3);
    for (const char* name : {"pal_gop_seq.m2v", "pal_gop_seq.ts"}) {
        SCOPED_TRACE(name);
        const TReadOnlyFile file(Data(name));
        const auto bytes = OpenStreamBytes(file.Fd(), Data(name), ProbeContainer(file.Fd(), Data(name)), 0);
        const bool elementary = std::string(name).ends_with(".m2v");
        EXPECT_EQ(bytes->FileDescriptor(), elementary ? file.Fd() : -1);
        ExpectReadsMatch(*bytes, test::ReadFileBytes(Data("pal_gop_seq.m2v")), random);
    }
}

}  // namespace
}  // namespace velmora
