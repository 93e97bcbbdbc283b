// The picture events replayed from a header list equal those of the stream's own start codes, event by
// event, for lists scanned and lists loaded from the cache, on built layouts, the samples and the
// corpus; a file that no longer matches its list is refused.
#include "statistics/header_list_feeder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/processing_mode.h"
#include "support/analyser_run.h"
#include "support/corpus.h"
#include "support/picture_events.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Walked(const std::string& File) {
    TEventLog log;
    WalkStartCodes(ReadFileBytes(File), log);
    return log.Lines;
}

std::vector<std::string> Fed(const TM2VStream& Stream, const std::vector<TDataBlock>& Foreign,
                             const std::string& File) {
    TEventLog log;
    const TFeedOutcome outcome = FeedHeaderList(Stream.Headers(), Foreign, File, log);
    EXPECT_TRUE(outcome.Ok) << outcome.Reason;
    return log.Lines;
}

// Feeds the lists of an extended scan, of a scan that writes the cache, and of a run answered from that
// cache; a loaded cache lists no foreign data, so the scan's blocks stand in for what it would hold.
void ExpectListsReplayTheWalk(const std::string& File) {
    const std::vector<std::string> walked = Walked(File);
    const TAnalysed extended = AnalyseFile(File, kShowExtendedTreeMode);
    EXPECT_EQ(Fed(*extended.Stream, extended.Stream->ForeignBlocks(), File), walked) << "extended tree";
    const TAnalysed written = AnalyseFile(File, kShowTreeMode);
    ASSERT_TRUE(fs::exists(File + ".vnf"));
    EXPECT_EQ(Fed(*written.Stream, written.Stream->ForeignBlocks(), File), walked) << "tree";
    const TAnalysed loaded = AnalyseFile(File, kShowTreeMode);
    EXPECT_EQ(Fed(*loaded.Stream, extended.Stream->ForeignBlocks(), File), walked) << "from the cache";
}

struct TGopLayout {
    bool SequenceEnd;  // a sequence end code before this GOP's headers
    bool Sequence;     // a sequence header (with extensions) before the GOP header
    bool GopHeader;
    bool Foreign;  // system packets after the GOP header and inside the pictures
    const char* Pictures;
};

TStreamBuilder Lay(const std::vector<TGopLayout>& Gops, bool Mpeg2 = true) {
    // DVD caption user data after every other GOP header, plain user data after the rest.
    const std::vector<uint8_t> captions = {0x43, 0x43, 0x01, 0xF8, 0x8A, 0xFF, 0x80, 0x80, 0xFE, 0x80};
    TStreamBuilder b;
    int number = 0;
    for (const TGopLayout& gop : Gops) {
        if (gop.SequenceEnd) {
            b.SequenceEnd();
        }
        if (gop.Sequence) {
            TSequenceHeaderFields sequence;
            sequence.bit_rate_value =
                15000 + 100 * static_cast<uint32_t>(number);  // read from the file, not the list
            sequence.frame_rate_code = number < 2 ? 3 : 4;
            b.SequenceHeader(sequence);
            if (Mpeg2) {
                b.SequenceExtension().SequenceDisplayExtension();
            }
        }
        if (gop.GopHeader) {
            TGopHeaderFields header;
            header.time_code_seconds = static_cast<uint32_t>(number);
            b.Gop(header);
            if (gop.Foreign) {
                b.PackHeader().PaddingPacket(6);
            }
            if (number % 2 == 1) {
                b.UserData(captions);
            } else {
                b.UserData("gop");
            }
        }
        for (const char* p = gop.Pictures; *p != '\0'; ++p) {
            TPictureHeaderFields header;
            header.temporal_reference = static_cast<uint32_t>(p - gop.Pictures);
            header.picture_coding_type = *p == 'I' ? 1 : *p == 'P' ? 2 : 3;
            b.Picture(header);
            if (Mpeg2) {
                b.PictureCodingExtension();
            }
            if (gop.Foreign) {
                b.PaddingPacket(static_cast<uint16_t>(3 + (p - gop.Pictures)));
            }
            b.Slices(1, 4, 200 + 50 * static_cast<int>(p - gop.Pictures));
        }
        ++number;
    }
    return b;
}

struct TLayoutCase {
    const char* Name;
    std::vector<TGopLayout> Gops;
    bool Mpeg2 = true;
};

const std::vector<TLayoutCase> kLayouts = {
    {"SequencePerGop",
     {{false, true, true, false, "IBBP"},
      {false, true, true, false, "IBBPBB"},
      {false, true, true, false, "IP"}}},
    {"OneSequence",
     {{false, true, true, false, "IBBP"},
      {false, false, true, false, "IBBPBB"},
      {false, false, true, false, "IBB"}}},
    {"SequenceEnds",
     {{false, true, true, false, "IBBP"},
      {true, true, true, false, "IBP"},
      {true, true, true, false, "IP"},
      {false, false, true, false, "II"}}},
    {"NoGopHeaders",
     {{false, true, false, false, "IBBP"},
      {false, true, false, false, "IBP"},
      {false, false, false, false, "IPB"}}},
    {"GopStartingWithAPredictedPicture",
     {{false, true, true, false, "IBBP"},
      {false, false, true, false, "PBB"},
      {false, true, true, false, "IP"}}},
    {"ForeignData",
     {{false, true, true, true, "IBBP"},
      {false, false, true, true, "IBBP"},
      {false, true, true, true, "IB"}}},
    {"Mpeg1",
     {{false, true, true, false, "IBBP"},
      {false, false, true, false, "IBBP"},
      {false, true, true, false, "IP"}},
     false},
};

class FeederLayouts : public testing::TestWithParam<TLayoutCase> {};

TEST_P(FeederLayouts, ReplayTheWalkFromEveryKindOfList) {
    TempDir dir;
    const std::string file = dir.File("movie.m2v");
    TStreamBuilder b = Lay(GetParam().Gops, GetParam().Mpeg2);
    b.SequenceEnd();
    b.WriteToFile(file);
    ExpectListsReplayTheWalk(file);
}

INSTANTIATE_TEST_SUITE_P(Streams, FeederLayouts, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<TLayoutCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(ListFeeder, ReplaysTheWalkOnTheSamplesAndTheCorpus) {
    std::vector<fs::path> streams = {fs::path(VELMORA_SOURCE_DIR) / "samples" / "sample.m2v"};
    for (const auto& entry : fs::directory_iterator(VELMORA_TEST_DATA_DIR)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".m2v" || extension == ".m1v") {
            streams.push_back(entry.path());
        }
    }
    for (const fs::path& stream : CorpusStreams()) {
        streams.push_back(stream);
    }
    for (const fs::path& stream : streams) {
        SCOPED_TRACE(stream.string());
        TempDir dir;  // the cache is written beside the copy
        const std::string copy = dir.File(stream.filename().string());
        fs::copy_file(stream, copy);
        ExpectListsReplayTheWalk(copy);
    }
}

TEST(ListFeeder, RefusesAStreamThatNoLongerHoldsItsList) {
    TempDir dir;
    const std::string file = dir.File("movie.m2v");
    TStreamBuilder b = Lay({{false, true, true, false, "IBBP"}, {false, false, true, false, "IBBP"}});
    b.WriteToFile(file);
    const TAnalysed analysed = AnalyseFile(file, kShowTreeMode);
    std::vector<uint8_t> bytes = ReadFileBytes(file);
    bytes.insert(bytes.begin(), 40, 0xFF);  // every position moves
    WriteFileBytes(file, bytes);
    TEventLog log;
    EXPECT_FALSE(FeedHeaderList(analysed.Stream->Headers(), {}, file, log).Ok);
    fs::remove(file);
    EXPECT_FALSE(FeedHeaderList(analysed.Stream->Headers(), {}, file, log).Ok);
}

}  // namespace
}  // namespace velmora::test
