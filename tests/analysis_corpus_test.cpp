// The shared corpus of real third-party streams (when present): every stream is analysed in each
// mode without a failure, its picture size agrees with ffprobe, and a cached tree agrees with a scan.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "settings/processing_mode.h"
#include "support/analyser_run.h"
#include "support/corpus.h"

namespace velmora::test {
namespace {

// Each corpus stream gets four runs on a private copy: quick, extended tree, tree, and tree again.
// The last two are a scan followed by a load from the cache the scan left.
TEST(AnalysisCorpus, EveryStreamInEveryMode) {
    const std::vector<std::filesystem::path> streams = CorpusStreams();
    // With no corpus the test is skipped rather than failed, so builds without the shared streams
    // still pass.
    if (streams.empty()) {
        GTEST_SKIP() << "no corpus at " << CorpusDir().string() << " (set VELMORA_CORPUS_DIR)";
    }
    for (const std::filesystem::path& source : streams) {
        SCOPED_TRACE(source.string());
        // The stream is copied into a temporary directory, so the cache file written by the tree
        // runs never lands beside the shared source.
        TempDir dir;
        const std::string path = dir.File(source.filename().string());
        std::filesystem::copy_file(source, path);
        TAnalysed quick = AnalyseFile(path, kQuickMode);
        std::ifstream probeFile(source.string() + ".ffprobe.json");
        // The ffprobe check runs only when a "<stream>.ffprobe.json" file sits next to the source;
        // its first stream gives the expected width and height.
        if (probeFile) {
            const nlohmann::json probe = nlohmann::json::parse(probeFile)["streams"][0];
            EXPECT_EQ(quick.Stream->Summary().FWidth, probe["width"].get<int>());
            EXPECT_EQ(quick.Stream->Summary().FHeight, probe["height"].get<int>());
        }
        TAnalysed extended = AnalyseFile(path, kShowExtendedTreeMode);
        TAnalysed scanned = AnalyseFile(path, kShowTreeMode);
        // This second tree-mode run on the same path must be answered from the cache written by
        // the run just above.
        TAnalysed loaded = AnalyseFile(path, kShowTreeMode);
        EXPECT_TRUE(loaded.Stream->AnsweredFromCache()) << "the second tree run loads the cache";
        // Kinds, GOP, sequence-header and picture counts must match between the cached load and
        // the scan. Field counts must match the quick run in every mode.
        EXPECT_EQ(loaded.Kinds(), scanned.Kinds());
        EXPECT_EQ(loaded.Stream->Summary().FGopCount, scanned.Stream->Summary().FGopCount);
        EXPECT_EQ(loaded.Stream->Summary().FSequenceHeaderCount,
                  scanned.Stream->Summary().FSequenceHeaderCount);
        EXPECT_DOUBLE_EQ(loaded.Stream->Summary().FPictureCount, scanned.Stream->Summary().FPictureCount);
        EXPECT_EQ(loaded.Stream->Summary().FFieldCount, quick.Stream->Summary().FFieldCount);
        EXPECT_EQ(extended.Stream->Summary().FFieldCount, quick.Stream->Summary().FFieldCount);
        // The extended list can only add records, such as slices, to the tree-mode list.
        EXPECT_GE(extended.Stream->Headers().size(), scanned.Stream->Headers().size());
    }
}

}  // namespace
}  // namespace velmora::test
