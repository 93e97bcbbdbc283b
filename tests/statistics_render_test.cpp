// The bit-rate statistics as text, JSON and CSV: the lists each rendering holds, a golden CSV of a real
// sample computed from the definitions by its own script, and the pictures against ffprobe's frames.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settings/processing_mode.h"
#include "statistics/header_list_feeder.h"
#include "statistics/statistics_collector.h"
#include "statistics/statistics_csv.h"
#include "statistics/statistics_json.h"
#include "statistics/statistics_text.h"
#include "support/analyser_run.h"
#include "support/corpus.h"
#include "support/golden.h"
#include "support/picture_events.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// Gops GOPs of an I and a P picture at 25 frames/s: a second holds 12.5 GOPs.
TStreamStatistics Built(int Gops, bool KeepPictures) {
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension();
    for (int g = 0; g < Gops; ++g) {
        b.Gop().Picture(1, 0).PictureCodingExtension().Slices(1, 2, 30);
        b.Picture(2, 1).PictureCodingExtension().Slices(1, 1, 10);
    }
    TStatisticsCollector collector(KeepPictures);
    WalkStartCodes(b.Bytes(), collector);
    return collector.Take();
}

// Statistics of a copy of a stream, through the path a run answered from the cache takes.
TStreamStatistics FromCache(const fs::path& Stream, const TempDir& Dir) {
    // The copy goes into the temporary directory so that the analysis writes its cache file beside
    // the copy and not beside the source stream.
    const std::string copy = Dir.File(Stream.filename().string());
    fs::copy_file(Stream, copy);
    const TAnalysed analysed = AnalyseFile(copy, kShowTreeMode);
    TStatisticsCollector collector(true);
    const TFeedOutcome outcome =
        FeedHeaderList(analysed.Stream->Headers(), analysed.Stream->ForeignBlocks(), copy, collector);
    EXPECT_TRUE(outcome.Ok) << outcome.Reason;
    return collector.Take();
}

TEST(StatisticsJson, HoldsSmallListsAlwaysAndLargeOnesWhenAsked) {
    const TStreamStatistics small = Built(3, true);
    const nlohmann::json all = StatisticsJson(small, {});
    EXPECT_EQ(all["format_version"], kStatisticsJsonFormatVersion);
    // Three GOPs of two pictures each make 6 pictures.
    ASSERT_EQ(all["pictures"].size(), 6u);
    // Indexes in the JSON count from one, so the second picture has index 2.
    EXPECT_EQ(all["pictures"][1]["index"], 2);
    EXPECT_EQ(all["pictures"][1]["type"], "P");
    EXPECT_EQ(all["pictures"][1]["size"], small.Pictures[1].Size);
    EXPECT_EQ(all["pictures"][1]["structure"], "frame");
    ASSERT_EQ(all["gops"].size(), 3u);
    EXPECT_EQ(all["gops"][2]["index"], 3);
    EXPECT_EQ(all["gops"][2]["offset"], small.Gops[2].Offset);
    EXPECT_EQ(all["gops"][2]["time_code"], "00:00:00:00");
    for (const char* key : {"size", "pictures", "closed", "broken_link", "bit_rate"}) {
        EXPECT_TRUE(all["gops"][0].contains(key)) << key;
    }
    // Six frames at 25 frames/s last 0.24 s, which is one second.
    ASSERT_EQ(all["seconds"].size(), 1u);
    EXPECT_EQ(all["seconds"][0]["second"], 0);
    EXPECT_EQ(all["seconds"][0]["bit_rate"], small.SecondBits[0]);
    EXPECT_EQ(all["summary"]["gop_length"]["max"], 2);
    EXPECT_EQ(all["summary"]["sequence"]["mpeg_version"], 2);

    // One more than the small-list limit, so the lists are left out unless asked for.
    const size_t many = kSmallStatisticsList + 1;
    const TStreamStatistics large = Built(static_cast<int>(many), false);
    const nlohmann::json unasked = StatisticsJson(large, {});
    EXPECT_FALSE(unasked.contains("pictures"));
    EXPECT_FALSE(unasked.contains("gops"));
    EXPECT_TRUE(unasked.contains("seconds"));  // 101 GOPs of two pictures are 9 seconds
    EXPECT_TRUE(unasked.contains("summary"));
    // Asking with the second option lists every GOP, however many there are.
    EXPECT_EQ(StatisticsJson(large, {false, true, false})["gops"].size(), many);
    // Pictures that were not collected are never listed, even when asked for.
    EXPECT_FALSE(StatisticsJson(large, {true, false, false}).contains("pictures"));
}

TEST(StatisticsCsv, HasAHeaderLineAndOneRowPerItem) {
    const TStreamStatistics stats = Built(4, true);
    // Each list is checked for its row count and for the start of its header line.
    const struct {
        EStatisticsList List;
        size_t Rows;
        const char* Header;
    } cases[] = {
        {EStatisticsList::Pictures, stats.Pictures.size(), "index,display_index,type,offset,size,"},
        {EStatisticsList::Gops, stats.Gops.size(), "index,offset,size,first_picture,pictures,"},
        {EStatisticsList::Seconds, stats.SecondBits.size(), "second,bit_rate"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = Lines(StatisticsCsv(stats, c.List));
        ASSERT_EQ(lines.size(), c.Rows + 1) << c.Header;
        // A reverse search from position 0 matches only at the start, so this checks that the line
        // begins with the header.
        EXPECT_EQ(lines[0].rfind(c.Header, 0), 0u) << lines[0];
    }
    const std::vector<std::string> gops = Lines(StatisticsCsv(stats, EStatisticsList::Gops));
    // Row 2 is GOP 1, which the CSV numbers from one as 2. Its first picture is the third, it
    // holds 2 pictures, and 0.080000 equals the 0.08 s two frames last at 25 frames/s.
    EXPECT_EQ(
        gops[2].rfind("2," + std::to_string(stats.Gops[1].Offset) + "," + std::to_string(stats.Gops[1].Size) +
                          ",3,2,1,1,0,1,0,00:00:00:00,0,4,0.080000,",
                      0),
        0u)
        << gops[2];
}

TEST(StatisticsText, ShowsTheSummaryAndAHistogramOfGopLengths) {
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension();
    for (const int length : {12, 12, 12, 12, 6}) {
        b.Gop();
        for (int n = 0; n < length; ++n) {
            b.Picture(n == 0 ? 1 : 3, static_cast<uint32_t>(n)).PictureCodingExtension().Slices(1, 1, 10);
        }
    }
    TStatisticsCollector collector(false);
    WalkStartCodes(b.Bytes(), collector);
    const std::string text = StatisticsText(collector.Statistics());
    EXPECT_NE(text.find("Pictures: 54 (I 5, P 0, B 49)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("GOP length: min 6, mean 10.80, max 12\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n   6 | ########## 1\n  12 | " + std::string(40, '#') + " 4\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Display time: 2.160 s at 25 frames/s\n"), std::string::npos) << text;
}

// The statistics come through the cached header list, so this also checks the path that a run
// answered from the cache takes.
TEST(StatisticsGolden, SoftPulldownSampleMatchesTheFilesComputedFromTheDefinitions) {
    TempDir dir;
    const TStreamStatistics stats = FromCache(fs::path(VELMORA_TEST_DATA_DIR) / "soft_pulldown.m2v", dir);
    const fs::path golden = fs::path(VELMORA_SOURCE_DIR) / "tests" / "golden" / "statistics";
    EXPECT_TRUE(MatchesGolden(StatisticsCsv(stats, EStatisticsList::Pictures),
                              golden / "soft_pulldown_pictures.csv"));
    EXPECT_TRUE(
        MatchesGolden(StatisticsCsv(stats, EStatisticsList::Gops), golden / "soft_pulldown_gops.csv"));
    EXPECT_TRUE(
        MatchesGolden(StatisticsCsv(stats, EStatisticsList::Seconds), golden / "soft_pulldown_seconds.csv"));
}

// ffprobe's picture types in the order it outputs frames, or nothing without ffprobe.
std::optional<std::string> FfprobeTypes(const fs::path& Stream) {
    // The path is wrapped in single quotes and ffprobe's error output is discarded; the output
    // gives each frame's type on its own line.
    const std::string command = "ffprobe -v error -f mpegvideo -show_entries frame=pict_type -of csv=p=0 '" +
                                Stream.string() + "' 2>/dev/null";
    // pclose is the deleter, so the pipe is closed on every return.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        return std::nullopt;
    }
    std::string types;
    std::array<char, 256> line;
    // The first character of each non-empty line is taken as the frame's picture type letter.
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe.get()) != nullptr) {
        if (line[0] != '\n') {
            types += line[0];
        }
    }
    // The pipe is released before pclose so that ffprobe's exit status can be read. Any failure of
    // ffprobe, including a missing one, is then treated as no result.
    if (::pclose(pipe.release()) != 0) {
        return std::nullopt;
    }
    return types;
}

// Tallies how often each letter appears.
std::map<char, int> Counted(const std::string& Types) {
    std::map<char, int> counts;
    for (const char type : Types) {
        ++counts[type];
    }
    return counts;
}

TEST(StatisticsFfprobe, PictureCountsAndTypesMatchItsFrames) {
    if (std::system("ffprobe -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffprobe is not installed";
    }
    // The samples decode whole; in the corpus ffprobe leaves out pictures it cannot decode (D pictures,
    // B pictures whose reference is missing), so there it may list fewer of a type, never more.
    std::vector<std::pair<fs::path, bool>> streams;
    for (const auto& entry : fs::directory_iterator(VELMORA_TEST_DATA_DIR)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".m2v" || extension == ".m1v") {
            // Streams in the test data directory are expected to decode whole; corpus streams are
            // not.
            streams.emplace_back(entry.path(), true);
        }
    }
    for (const fs::path& stream : CorpusStreams()) {
        streams.emplace_back(stream, false);
    }
    for (const auto& [stream, decodesWhole] : streams) {
        SCOPED_TRACE(stream.string());
        const std::optional<std::string> probed = FfprobeTypes(stream);
        // This point is reached only when ffprobe ran its version check, so no result here means
        // ffprobe failed on the stream.
        ASSERT_TRUE(probed);
        TempDir dir;
        const TStreamStatistics stats = FromCache(stream, dir);
        // ffprobe shows a field pair as one frame, of its first field's type.
        std::string types;
        bool secondField = false;
        for (const TPictureStatistic& picture : stats.Pictures) {
            if (!secondField) {
                types += PictureTypeLetter(picture.CodingType);
            }
            // A field picture that is not itself a second field marks the next picture as its
            // partner. A frame picture clears the mark. For structures 1, 2, 3 only pictures 0 and
            // 2 add a letter.
            secondField = picture.Structure != 3 && !secondField;
        }
        const std::map<char, int> ours = Counted(types);
        const std::map<char, int> theirs = Counted(*probed);
        // When the stream decodes whole or ffprobe lists as many frames as ours, the type counts
        // must be equal.
        if (decodesWhole || probed->size() == types.size()) {
            EXPECT_EQ(ours, theirs);
            continue;
        }
        // Otherwise each type's count from ffprobe must not exceed ours; a type we never saw
        // counts as 0.
        for (const auto& [type, count] : theirs) {
            EXPECT_LE(count, ours.count(type) > 0 ? ours.at(type) : 0) << type;
        }
    }
}

}  // namespace
}  // namespace velmora::test
