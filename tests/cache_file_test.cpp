// The analysis cache file: its bytes, reuse, invalidation, repeat entries and damaged files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "analysis/header_kinds.h"
#include "cache/analysis_cache.h"
#include "cache/cache_format.h"
#include "common/progress_sink.h"
#include "settings/processing_mode.h"
#include "support/analyser_run.h"
#include "support/message_capture.h"

namespace velmora::test {
namespace {

// One sequence header with its extension and one GOP of three pictures (the 1,003-byte cache).
TStreamBuilder ThreePictureStream() {
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension().Gop();
    b.Picture(1, 2).PictureCodingExtension().Slices(1, 2);
    b.Picture(3, 0).PictureCodingExtension().Slices(1, 2);
    b.Picture(3, 1).PictureCodingExtension().Slices(1, 2);
    return b;
}

// Reads a 16-bit tag, low byte first.
uint16_t TagAt(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Reads a field of the cache header in the machine's byte order. memcpy avoids an unaligned or
// type-punned access at odd offsets.
template <class T>
T ValueAt(const std::vector<uint8_t>& bytes, size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Sets both access and modification time to the same whole second.
void SetModificationTime(const std::string& path, time_t seconds) {
    struct utimbuf times {
        seconds, seconds
    };
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Checks the cache byte by byte. There are 23 magic bytes, zeros up to 101, the summary fields,
// zeros from 195 to 443, and then the records.
TEST(CacheFile, ThreePictureStreamGivesTheDocumentedBytes) {
    TempDir dir;
    const std::string path = dir.File("clip.m2v");
    TAnalysed a = Analyse(ThreePictureStream(), path, kShowTreeMode);
    const std::vector<uint8_t> bytes = ReadFileBytes(path + ".vnf");
    ASSERT_EQ(bytes.size(), 1003u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 23), "MPEG Brimvale Info File");
    for (size_t i = 23; i < 101; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    using namespace cache::offset;
    EXPECT_EQ(ValueAt<uint32_t>(bytes, StartTimeCode), 0u);
    EXPECT_EQ(ValueAt<uint32_t>(bytes, Duration), 0x03000000u) << "hours, minutes, seconds, then 3 frames";
    EXPECT_EQ(ValueAt<int32_t>(bytes, MaxGopPictures), 3);
    EXPECT_EQ(ValueAt<int32_t>(bytes, FrameRate), 25);
    EXPECT_EQ(ValueAt<int32_t>(bytes, AspectRatio), 2);
    EXPECT_EQ(ValueAt<int32_t>(bytes, MpegVersion), 2);
    EXPECT_EQ(ValueAt<int32_t>(bytes, FrameRateCode), 3);
    EXPECT_EQ(ValueAt<int64_t>(bytes, DisplayedFrames), 3);
    EXPECT_EQ(ValueAt<int32_t>(bytes, Width), 720);
    EXPECT_EQ(ValueAt<int32_t>(bytes, Height), 576);
    // bit_rate_value is stored in units of 400 bit/s, so 15000 becomes 6,000,000.
    EXPECT_EQ(ValueAt<uint32_t>(bytes, BitRate), 15000u * 400u);
    EXPECT_EQ(ValueAt<int32_t>(bytes, PictureCount), 3);
    EXPECT_EQ(ValueAt<int32_t>(bytes, MinBitRate), 15000);
    EXPECT_EQ(ValueAt<int32_t>(bytes, MaxBitRate), 15000);
    EXPECT_EQ(ValueAt<int32_t>(bytes, BitRateSum), 150);
    // The stream is far smaller than one 524,280-byte block, so the block count is 0.
    EXPECT_EQ(ValueAt<uint32_t>(bytes, FileSizeBlocks), 0u);
    EXPECT_NE(ValueAt<uint64_t>(bytes, Stamp), 0u);
    EXPECT_EQ(ValueAt<int32_t>(bytes, FieldCount), 6);
    EXPECT_EQ(ValueAt<int32_t>(bytes, FrameCount), 3);
    EXPECT_EQ(bytes[VariableBitRate], 1);
    for (size_t i = 195; i < 443; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    // The records: tag then payload, in stream order.
    const std::vector<std::pair<uint16_t, size_t>> records = {{179, 52}, {194, 52}, {184, 40}, {203, 52},
                                                              {201, 80}, {203, 52}, {201, 80}, {203, 52},
                                                              {201, 80}, {209, 0}};
    size_t at = 443;
    for (const auto& [tag, size] : records) {
        EXPECT_EQ(TagAt(bytes, at), tag) << at;
        at += 2 + size;
    }
    EXPECT_EQ(at, bytes.size());
    // The GOP record carries its number and the first picture its cut position (the sequence header).
    EXPECT_EQ(ValueAt<int32_t>(bytes, 443 + 2 + 52 + 2 + 52 + 2 + 36), 1);
    // The list was rebuilt from the file: 52-byte sequence header, Index over every record.
    ASSERT_EQ(a.Stream->Headers().size(), 10);
    EXPECT_EQ(a.Stream->Headers()[0].Data.size(), 52u);
    EXPECT_EQ(a.Stream->Headers()[9].Kind, kind::FileEnd);
    EXPECT_EQ(a.Stream->Headers()[9].Index, 9);
}

TEST(CacheFile, UnchangedStreamLoadsTheCacheAndTouchedStreamIsScannedAgain) {
    TempDir dir;
    const std::string path = dir.File("clip.m2v");
    ThreePictureStream().WriteToFile(path);
    // A fixed whole-second time, so that the later 5-second change is sure to differ from what the
    // cache recorded.
    SetModificationTime(path, 1000000000);
    TAnalysed first = AnalyseFile(path, kShowTreeMode);
    EXPECT_EQ(first.Stream->Summary().FGopCount, 1);

    TAnalysed second = AnalyseFile(path, kShowTreeMode);
    EXPECT_TRUE(second.Stream->AnsweredFromCache()) << "a valid cache skips the scan";
    EXPECT_EQ(second.Kinds(), first.Kinds());
    EXPECT_DOUBLE_EQ(second.Stream->Summary().FPictureCount, 3.0);
    EXPECT_EQ(second.Stream->Summary().FWidth, 720);

    SetModificationTime(path, 1000000005);
    TAnalysed third = AnalyseFile(path, kShowTreeMode);
    EXPECT_EQ(third.Stream->Summary().FGopCount, 1) << "a touched stream is scanned again";

    TAnalysed rewrite = AnalyseFile(path, kRewriteCacheMode);
    EXPECT_EQ(rewrite.Stream->Summary().FGopCount, 1) << "rewrite cache always scans";
}

// Only the second GOP sets drop frame. The loaded summary must still report it, while a stream
// with no such GOP must load without it.
TEST(CacheFile, DropFrameFlagOfAnyGopSurvivesTheCache) {
    TempDir dir;
    const std::string path = dir.File("clip.m2v");
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension().Gop();
    b.Picture(1, 0).PictureCodingExtension().Slices(1, 2);
    b.Gop({.drop_frame_flag = 1});
    b.Picture(1, 0).PictureCodingExtension().Slices(1, 2);
    const TAnalysed scanned = Analyse(b, path, kShowTreeMode);
    ASSERT_TRUE(scanned.Stream->Summary().FDropFrame);
    const TAnalysed loaded = AnalyseFile(path, kShowTreeMode);
    ASSERT_TRUE(loaded.Stream->AnsweredFromCache()) << "the second run loads the cache";
    EXPECT_TRUE(loaded.Stream->Summary().FDropFrame)
        << "the cache header has no drop-frame byte; the GOP records tell";

    const std::string plain = dir.File("plain.m2v");
    Analyse(ThreePictureStream(), plain, kShowTreeMode);
    EXPECT_FALSE(AnalyseFile(plain, kShowTreeMode).Stream->Summary().FDropFrame);
}

// Flips one byte each in the magic, the file size field and the stamp. Each damage must make the
// load fail and the rescan write a cache equal to the good one byte for byte.
TEST(CacheFile, ValidOnlyWithStampMagicAndFileSizeField) {
    TempDir dir;
    const std::string path = dir.File("clip.m2v");
    ThreePictureStream().WriteToFile(path);
    AnalyseFile(path, kShowTreeMode);
    const std::vector<uint8_t> good = ReadFileBytes(path + ".vnf");
    struct Damage {
        size_t At;
        uint8_t Value;
    };
    for (const Damage& d :
         {Damage{0, 'X'}, Damage{cache::offset::FileSizeBlocks, 7}, Damage{cache::offset::Stamp, 1}}) {
        SCOPED_TRACE(d.At);
        std::vector<uint8_t> bytes = good;
        // XOR with a nonzero value always changes the byte.
        bytes[d.At] ^= d.Value;
        WriteFileBytes(path + ".vnf", bytes);
        TAnalysed a = AnalyseFile(path, kShowTreeMode);
        EXPECT_EQ(a.Stream->Summary().FGopCount, 1) << "an invalid cache is rebuilt by a scan";
        EXPECT_EQ(ReadFileBytes(path + ".vnf"), good);
    }
}

// Twelve GOPs, so that the scan yields (after the tenth) while it is writing the cache.
TStreamBuilder TwelveGopStream() {
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension();
    for (int g = 0; g < 12; ++g) {
        b.Gop().Picture(1, 0).PictureCodingExtension().Slices(1, 2);
    }
    return b;
}

// Returns the modification time with nanoseconds, so that it can be restored exactly.
struct timespec ModificationTime(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mtim;
}

// Sets both times with nanosecond precision through utimensat, unlike the whole-second overload
// above.
void SetModificationTime(const std::string& path, const struct timespec& when) {
    const struct timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Changes the stream during the scan, either by growing it or by touching its time. The cache must
// then not be written and one message must name the file, while the summary and header list of the
// scan stay.
TEST(CacheFile, StreamChangedDuringTheScanGetsNoCacheAndIsNamed) {
    struct Change {
        const char* Name;
        std::function<void(const std::string&)> Apply;
    };
    const std::vector<Change> changes = {
        {"grown", [](const std::string& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "xyz"; }},
        {"touched",
         [](const std::string& p) {
             SetModificationTime(p, {2000000000, 0});
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.Name);
        TempDir dir;
        const std::string path = dir.File("clip.m2v");
        TwelveGopStream().WriteToFile(path);
        TM2VStream stream(path);
        TMessageCapture messages;
        THooks hooks = messages.Hooks();
        bool changed = false;
        // The first yield applies the change, and std::exchange makes sure later yields don't
        // repeat it. Returning false lets the scan go on, which is why all 12 GOPs are still
        // counted.
        hooks.OnYield = [&] {
            if (!std::exchange(changed, true)) {
                change.Apply(path);
            }
            return false;
        };
        TAnalysisCache cache;
        stream.ParseStream(AnalysisOptionsForMode(kShowTreeMode), hooks, &cache);
        ASSERT_TRUE(changed);
        EXPECT_FALSE(std::filesystem::exists(path + ".vnf"));
        // The directory must hold nothing but the stream.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
            << "no temporary file is left either";
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{path + " changed during the analysis; the cache was not written"});
        EXPECT_EQ(stream.Summary().FGopCount, 12) << "the summary of what was read stays";
        // 39 headers: the sequence header and its extension, then three per GOP (GOP, picture,
        // coding extension) for 12 GOPs, then the file end.
        EXPECT_EQ(stream.HeaderCount(), 2 + 12 * 3 + 1) << "and so does the header list";
        // The stream is closed before the next run opens the same file.
        stream.CloseFile();

        TAnalysed next = AnalyseFile(path, kShowTreeMode);
        EXPECT_EQ(next.Stream->Summary().FGopCount, 12) << "the next run scans";
        EXPECT_TRUE(std::filesystem::exists(path + ".vnf"));
    }
}

// Grows or shrinks the stream by a few bytes and restores its exact modification time. The block
// count and the time then match the cache, and only the exact size can reject it.
TEST(CacheFile, CacheOfAnotherSizeWithTheSameTimeIsNotLoaded) {
    // Within one 524,280-byte block, so only the exact size tells the copies apart.
    for (const int delta : {-1, -200, +1}) {
        SCOPED_TRACE(delta);
        TempDir dir;
        const std::string path = dir.File("clip.m2v");
        TwelveGopStream().WriteToFile(path);
        AnalyseFile(path, kShowTreeMode);
        // The time is read after the first analysis because resize_file changes it.
        const struct timespec written = ModificationTime(path);
        std::filesystem::resize_file(path, std::filesystem::file_size(path) + delta);
        SetModificationTime(path, written);

        TAnalysed copy = AnalyseFile(path, kShowTreeMode);
        EXPECT_FALSE(copy.Stream->AnsweredFromCache()) << "the copy is scanned, not answered from the cache";
        EXPECT_TRUE(AnalyseFile(path, kShowTreeMode).Stream->AnsweredFromCache())
            << "its own cache is then loaded";
    }
}

// Touches the stream while the cache is being loaded. The load must leave the cache file
// unchanged, and the next run must scan again.
TEST(CacheFile, LoadingNeverStampsTheCacheForAStreamChangedMeanwhile) {
    TempDir dir;
    const std::string path = dir.File("clip.m2v");
    TwelveGopStream().WriteToFile(path);
    AnalyseFile(path, kShowTreeMode);
    const std::vector<uint8_t> cacheBytes = ReadFileBytes(path + ".vnf");

    // The progress bar is the only hook of a load: the stream is touched from there.
    struct TTouchingBar : TProgressValues {
        std::string Path;
        void SetPosition(int64_t value) override {
            TProgressValues::SetPosition(value);
            SetModificationTime(Path, {2000000000, 0});
        }
    } bar;
    bar.Path = path;
    TM2VStream stream(path);
    THooks hooks;
    hooks.Progress = &bar;
    TAnalysisCache cache;
    stream.ParseStream(AnalysisOptionsForMode(kShowTreeMode), hooks, &cache);
    // A minimum above 0 shows a load: ProgressCoversScanAndLoad sees a minimum of 255 only in a
    // run answered from the cache.
    ASSERT_GT(bar.Min(), 0) << "the cache was loaded";
    stream.CloseFile();
    EXPECT_EQ(ReadFileBytes(path + ".vnf"), cacheBytes);
    EXPECT_EQ(AnalyseFile(path, kShowTreeMode).Stream->Summary().FGopCount, 12)
        << "the touched stream is scanned again";
}

// A load sees less of the picture history than the scan did, so its frame count may differ; the cache
// then takes the statistics of the load, which the next load finds again.
TEST(CacheFile, ALoadThatCountsOtherwiseRewritesTheHeader) {
    TempDir dir;
    const std::string path = dir.File("clip.m2v");
    TStreamBuilder b;
    TSequenceHeaderFields sh;
    sh.frame_rate_code = 4;  // 29.97: the pattern table decides the last half frame
    b.SequenceHeader(sh).SequenceExtension().Gop();
    // I, then a B picture that repeats its top field first, then a P picture: seven fields. The scan
    // sees the B picture before the last one and rounds up; a load sees the last picture alone.
    const struct {
        uint32_t Type, TopFieldFirst, RepeatFirstField;
    } pictures[] = {{1, 0, 0}, {3, 1, 1}, {2, 0, 0}};
    uint32_t reference = 0;
    for (const auto& p : pictures) {
        TPictureCodingExtensionFields e;
        e.top_field_first = p.TopFieldFirst;
        e.repeat_first_field = p.RepeatFirstField;
        b.Picture(p.Type, reference++).PictureCodingExtension(e).Slices(1, 1);
    }
    b.WriteToFile(path);
    // Reads only the cache header and returns its stored displayed frame count.
    const auto cachedFrames = [&] {
        cache::TCacheHeader header;
        const std::vector<uint8_t> bytes = ReadFileBytes(path + ".vnf");
        std::copy_n(bytes.begin(), cache::kHeaderSize, header.Bytes.begin());
        return header.Get<int64_t>(cache::offset::DisplayedFrames);
    };

    // 2 + 3 + 2 = 7 fields. The scan rounds up to 4 frames, the load counts 3, and the cache
    // header then keeps 3.
    const TAnalysed scanned = AnalyseFile(path, kShowTreeMode);
    EXPECT_EQ(scanned.Stream->Summary().FFieldCount, 7);
    EXPECT_EQ(scanned.Stream->Summary().FDisplayedFrames, 4);
    EXPECT_EQ(cachedFrames(), 4);
    const TAnalysed loaded = AnalyseFile(path, kShowTreeMode);
    ASSERT_TRUE(loaded.Stream->AnsweredFromCache());
    EXPECT_EQ(loaded.Stream->Summary().FDisplayedFrames, 3);
    EXPECT_EQ(cachedFrames(), 3);
    const TAnalysed again = AnalyseFile(path, kShowTreeMode);
    EXPECT_EQ(again.Stream->Summary().FDisplayedFrames, 3);
}

// The first sequence header must be stored in full (tag 179). The other 99 are stored as tag 14,
// and their extensions as tag 15. Loading numbers the headers 1 to 100 and gives each the first
// header's bit rate.
TEST(CacheFile, RepeatedSequenceHeadersAreShortEntriesWithBackFilledOrdinal) {
    TempDir dir;
    const std::string path = dir.File("clip.m2v");
    TStreamBuilder b;
    for (int g = 0; g < 100; ++g) {
        TSequenceHeaderFields sh;
        sh.bit_rate_value = g == 0 ? 15000 : 9000;  // later headers differ but load as the first
        b.SequenceHeader(sh).SequenceExtension().Gop().Picture(1, 0).PictureCodingExtension().Slices(1, 1);
    }
    TAnalysed a = Analyse(b, path, kShowTreeMode);
    const std::vector<uint8_t> bytes = ReadFileBytes(path + ".vnf");
    int full = 0, repeats = 0, extRepeats = 0;
    for (size_t at = 443; at < bytes.size();) {
        const uint16_t tag = TagAt(bytes, at);
        full += tag == 179;
        repeats += tag == 14;
        extRepeats += tag == 15;
        // PayloadSize gives each tag's payload length, so the walk can step from record to record.
        at += 2 + static_cast<size_t>(cache::PayloadSize(tag));
    }
    EXPECT_EQ(full, 1);
    EXPECT_EQ(repeats, 99);
    EXPECT_EQ(extRepeats, 99);
    int gop = 0;
    for (int64_t i = 0; i < a.Stream->Headers().size(); ++i) {
        if (a.Stream->Headers().Kind(i) == kind::SequenceHeader) {
            ++gop;
            const TSequenceHeaderRecord rec = a.Stream->Headers()[i].As<TSequenceHeaderRecord>();
            EXPECT_EQ(static_cast<int64_t>(rec.Ordinal), gop);
            EXPECT_EQ(rec.bit_rate_value, 15000u);
        }
    }
    EXPECT_EQ(gop, 100);
}

// Keeps the header and the first three records (443 + 54 + 54 + 42 bytes), then adds an unknown
// tag with 30 filler bytes. The load must still succeed, keep the three records plus the unknown
// one, and report the tag in a message box.
TEST(CacheFile, DamagedCacheKeepsWhatWasLoadedAndReportsUnknownTags) {
    TempDir dir;
    const std::string path = dir.File("clip.m2v");
    ThreePictureStream().WriteToFile(path);
    AnalyseFile(path, kShowTreeMode);
    const std::vector<uint8_t> good = ReadFileBytes(path + ".vnf");
    TMessageCapture boxes;

    // An unknown tag after the GOP record: the box names it, what came before stays.
    std::vector<uint8_t> unknown(good.begin(), good.begin() + 443 + 2 + 52 + 2 + 52 + 2 + 40);
    unknown.push_back(0x39);
    unknown.push_back(0x05);  // 1337
    unknown.resize(unknown.size() + 30, 0xEE);
    WriteFileBytes(path + ".vnf", unknown);
    THeaderList loaded;
    TStreamSummary summary;
    EXPECT_TRUE(LoadAnalysisCache(path + ".vnf", loaded, summary, boxes.Hooks()));
    EXPECT_EQ(boxes.MessageBoxes(), std::vector<std::string>{"Incorrect cache file. Error code: 1337"});
    ASSERT_EQ(loaded.size(), 4);
    EXPECT_EQ(loaded.Kind(3), 1337);
    EXPECT_EQ(summary.FGopCount, 1) << "the loaded list is counted up to the damage";

    // Every cut of the file, and absurd header values, load without a crash.
    for (size_t cut = 0; cut <= good.size(); cut += 5) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        // The extreme values are written only when the cut still contains those fields.
        if (bytes.size() > cache::offset::FrameRateCode + 4) {
            std::memset(bytes.data() + cache::offset::FrameRateCode, 0xFF, 4);
            std::memset(bytes.data() + cache::offset::AspectRatio, 0x7F, 4);
        }
        WriteFileBytes(path + ".vnf", bytes);
        TProgressValues bar;
        THooks hooks;
        hooks.Progress = &bar;
        THeaderList headers;
        TStreamSummary damaged;
        EXPECT_EQ(LoadAnalysisCache(path + ".vnf", headers, damaged, hooks, true), cut >= 443);
        EXPECT_LE(headers.size(), 10);
    }
}

// A cache of several read blocks: its records arrive in file order across the blocks, and damage
// far into the file keeps every record before it.
TEST(CacheFile, LongCacheLoadsInOrderAndDamageFarInKeepsWhatCameBefore) {
    // 500 GOPs of 12 pictures give 6000 pictures, so the cache spans several read blocks.
    TempDir dir;
    const std::string path = dir.File("long.m2v");
    TStreamBuilder b;
    for (int gop = 0; gop < 500; ++gop) {
        // An I picture's cut position is the sequence header before it: one per GOP keeps the
        // positions rising.
        b.SequenceHeader().SequenceExtension().Gop();
        for (uint32_t picture = 0; picture < 12; ++picture) {
            b.Picture(picture == 0 ? 1 : 3, picture).PictureCodingExtension().Slices(1, 1);
        }
    }
    b.WriteToFile(path);
    TAnalysed first = AnalyseFile(path, kShowTreeMode);
    const std::vector<uint8_t> good = ReadFileBytes(path + ".vnf");
    ASSERT_GT(good.size(), size_t{600'000}) << "the cache must span several read blocks";

    auto picturePositions = [](const TM2VStream& s) {
        std::vector<int64_t> positions;
        for (int64_t i = 0; i < s.Headers().size(); ++i) {
            if (s.Headers().Kind(i) == kind::PictureHeader) {
                // A copy: the packed field must not be bound to push_back's reference.
                const int64_t position = s.Headers()[i].As<TPictureHeaderRecord>().file_position;
                positions.push_back(position);
            }
        }
        return positions;
    };
    const std::vector<int64_t> positions = picturePositions(*first.Stream);
    ASSERT_EQ(positions.size(), size_t{6000});
    // Sorted with no equal neighbours means the positions are strictly rising.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(std::adjacent_find(positions.begin(), positions.end()), positions.end());
    TAnalysed reloaded = AnalyseFile(path, kShowTreeMode);
    EXPECT_TRUE(reloaded.Stream->AnsweredFromCache()) << "answered by the cache";
    EXPECT_EQ(picturePositions(*reloaded.Stream), positions);

    // The record boundaries after the first 500,000 bytes.
    size_t at = cache::kHeaderSize;
    int64_t records = 0;
    while (at < 500'000) {
        at += 2 + static_cast<size_t>(cache::PayloadSize(TagAt(good, at)));
        ++records;
    }
    TMessageCapture boxes;
    std::vector<uint8_t> unknown = good;
    unknown[at] = 0x39;
    unknown[at + 1] = 0x05;  // 1337
    // The loaded list must hold every earlier record plus the unknown one.
    WriteFileBytes(path + ".vnf", unknown);
    {
        THeaderList headers;
        TStreamSummary summary;
        LoadAnalysisCache(path + ".vnf", headers, summary, boxes.Hooks());
        EXPECT_EQ(boxes.MessageBoxes(), std::vector<std::string>{"Incorrect cache file. Error code: 1337"});
        EXPECT_EQ(headers.size(), records + 1);
    }
    // Cut inside the record there: it is kept with its missing bytes as zero.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at + 5));
    // Keeps the tag and three payload bytes of that record, which must load as one more header.
    WriteFileBytes(path + ".vnf", cut);
    {
        THeaderList headers;
        TStreamSummary summary;
        LoadAnalysisCache(path + ".vnf", headers, summary);
        EXPECT_EQ(headers.size(), records + 1);
    }
}

// The cache's name is made up by the program: whatever stands there that is not a regular file, links
// included, is left alone, and the analysis goes on with the list in memory and says why.
TEST(CacheFile, UnwritableCacheKeepsTheListInMemoryAndSaysWhy) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::function<void(const std::string& cache, const std::string& victim)> occupy;
        const char* reason;
    } cases[] = {
        // A folder in the cache file's place can neither be removed (it is not empty) nor written.
        {"Folder",
         [](const std::string& cache, const std::string&) { fs::create_directories(cache + "/keep"); },
         "(Is a directory)"},
        {"LinkToAFile",
         [](const std::string& cache, const std::string& victim) { fs::create_symlink(victim, cache); },
         "(it is a symbolic link, which is not followed)"},
        {"DanglingLink",
         [](const std::string& cache, const std::string& victim) {
             fs::remove(victim);
             fs::create_symlink(victim, cache);
         },
         "(it is a symbolic link, which is not followed)"},
        {"LinkToADevice",
         [](const std::string& cache, const std::string&) { fs::create_symlink("/dev/null", cache); },
         "(it is a symbolic link, which is not followed)"},
        {"Fifo",
         [](const std::string& cache, const std::string&) { ASSERT_EQ(::mkfifo(cache.c_str(), 0644), 0); },
         "(not a regular file)"},
        {"HardLinkToTheStream",
         [](const std::string& cache, const std::string&) {
             // replace_extension() drops ".vnf", so the cache name becomes a second hard link to
             // the stream itself.
             fs::create_hard_link(fs::path(cache).replace_extension(), cache);
         },
         "(it is the source file itself)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("clip.m2v");
        const std::string victim = dir.File("victim");
        ThreePictureStream().WriteToFile(path);
        const std::vector<uint8_t> stream = ReadFileBytes(path);
        WriteFileBytes(victim, {'k', 'e', 'e', 'p'});
        c.occupy(path + ".vnf", victim);
        // Every case must keep the ten headers in memory, give one message with its reason, and
        // leave the stream's bytes unchanged.
        TAnalysed a = AnalyseFile(path, kShowTreeMode);
        EXPECT_EQ(a.Stream->Headers().size(), 10);
        ASSERT_EQ(a.Messages.size(), 1u);
        EXPECT_EQ(a.Messages[0], "The analysis cache " + path + ".vnf could not be written " + c.reason +
                                     "; the header list is kept in memory.");
        EXPECT_EQ(a.Stream->Headers()[0].Data.size(), sizeof(TSequenceHeaderRecord));
        EXPECT_EQ(ReadFileBytes(path), stream);
        // A dangling link must not cause a file to be created at its target. In every other case,
        // the victim keeps its four bytes.
        if (std::string_view(c.name) == "DanglingLink") {
            EXPECT_FALSE(fs::exists(victim)) << "a file was made where the link points";
        } else {
            EXPECT_EQ(ReadFileBytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        }
    }
}

// The cache's name is the stream's plus ".vnf": a stream whose name leaves no room for it has no cache
// and is told why; one byte shorter, it has one.
TEST(CacheFile, StreamNameTooLongForACacheIsAnalysedWithoutOne) {
    // 247 + 4 characters plus ".vnf" make a 255-byte name, which fits the usual 255-byte limit of
    // a name; one more character makes 256, which doesn't.
    TempDir dir;
    const std::string fits = dir.File(std::string(247, 'a') + ".m2v");
    const std::string tooLong = dir.File(std::string(248, 'b') + ".m2v");
    for (const std::string& path : {fits, tooLong}) {
        ThreePictureStream().WriteToFile(path);
        TAnalysed a = AnalyseFile(path, kShowTreeMode);
        EXPECT_EQ(a.Stream->Headers().size(), 10);
        if (path == fits) {
            EXPECT_TRUE(a.Messages.empty());
            EXPECT_TRUE(std::filesystem::exists(path + ".vnf"));
        } else {
            EXPECT_EQ(a.Messages, std::vector<std::string>{"The analysis cache " + path +
                                                           ".vnf could not be written (File name too long); "
                                                           "the header list is kept in memory."});
        }
    }
    // Three entries: both streams and only the cache of the shorter name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

// 40 pictures need a cache of about 6,000 bytes (443 + 150 + 40 × 136 + 2). A 2,000-byte file size
// limit therefore stops its writes part way.
TEST(CacheFile, CacheCutShortByAFullDiskIsRemovedNotLoaded) {
    TempDir dir;
    const std::string path = dir.File("clip.m2v");
    TStreamBuilder b;
    b.SequenceHeader().SequenceExtension().Gop();
    for (uint32_t p = 0; p < 40; ++p) {
        b.Picture(1, p).PictureCodingExtension().Slices(1, 1);
    }
    b.WriteToFile(path);
    // A file size limit makes the cache's writes fail part way, as a full disk would.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 2000;
    // With SIGXFSZ ignored, a write past the limit fails instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The stream was written before the limit, so only the cache's writes hit it.
    TAnalysed a = AnalyseFile(path, kShowTreeMode);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(std::filesystem::exists(path + ".vnf"));
    ASSERT_EQ(a.Messages.size(), 1u);
    EXPECT_NE(a.Messages[0].find("could not be written"), std::string::npos);
    // The summary from the scan stays complete even though the cache is removed.
    EXPECT_DOUBLE_EQ(a.Stream->Summary().FPictureCount, 40);
    EXPECT_EQ(a.Stream->Summary().FFieldCount, 80);
}

// Remembers every position the work sets.
class TRecordingProgress : public TProgressValues {
  public:
    // Records each position, then passes it on.
    void SetPosition(int64_t value) override {
        TProgressValues::SetPosition(value);
        Positions.push_back(value);
    }
    std::vector<int64_t> Positions;
};

// Three GOPs of 100 pictures. Each GOP's first slice is large, so the file spans exactly two
// reader buffers.
TEST(CacheFile, ProgressCoversScanAndLoad) {
    TempDir dir;
    const std::string path = dir.File("clip.m2v");
    TStreamBuilder b;
    for (int g = 0; g < 3; ++g) {
        b.SequenceHeader().SequenceExtension().Gop();
        for (uint32_t p = 0; p < 100; ++p) {
            b.Picture(1, p).PictureCodingExtension().Slice(1, p == 0 ? 400000 : 8);
        }
    }
    b.WriteToFile(path);
    const int64_t blocks = static_cast<int64_t>(std::filesystem::file_size(path)) / kReaderBufferSize;
    ASSERT_EQ(blocks, 2);
    int64_t scannedGops = 0;
    {
        TM2VStream s(path);
        TRecordingProgress bar;
        THooks hooks;
        hooks.Progress = &bar;
        TAnalysisCache cache;
        // Lists headers and uses the cache: this run scans and writes the cache, then loads it.
        s.ParseStream({TListing::Headers, TCacheUse::Use}, hooks, &cache);
        scannedGops = s.Summary().FGopCount;
        // Loading after the scan: from 0 to 300 pictures, starting at 85 %; each picture whose display
        // index is more than 100 away from the bar's position sets it to 85 % + 15 % of the index,
        // which holds up to index 182 (bar at 255 + 27).
        EXPECT_EQ(bar.Min(), 0);
        EXPECT_EQ(bar.Max(), 300);
        EXPECT_EQ(bar.Positions[bar.Positions.size() - 183], 255);
        EXPECT_EQ(bar.Position(), 282);
        // The scan moved the bar within its own range of whole buffers first.
        ASSERT_GE(bar.Positions.size(), 3u);
        EXPECT_EQ(bar.Positions[0], 0);
        EXPECT_LE(bar.Positions[1], blocks);
    }
    TM2VStream again(path);
    TRecordingProgress bar;
    THooks hooks;
    hooks.Progress = &bar;
    TAnalysisCache cache;
    again.ParseStream({TListing::Headers, TCacheUse::Use}, hooks, &cache);
    EXPECT_EQ(again.Summary().FGopCount, scannedGops) << "a run answered from the cache counts its GOPs";
    // A run answered from the cache starts its bar at 255, 85 % of 300, and ends at 282 like the
    // load after the scan.
    EXPECT_EQ(bar.Min(), 255);
    EXPECT_EQ(bar.Max(), 300);
    EXPECT_EQ(bar.Positions[0], 255);
    EXPECT_EQ(bar.Position(), 282);
}

// The first sequence header has zero sizes and is stored in full. The second is the first with a
// size and is also full, but its extension is already a repeat (15). The third header is a repeat
// (14). The sequence end (183) and the file end (209) close the list.
TEST(CacheFile, SequenceHeadersAreFullUntilTheFirstWithASize) {
    TempDir dir;
    const std::string path = dir.File("clip.m2v");
    TStreamBuilder b;
    TSequenceHeaderFields zero;
    zero.horizontal_size_value = 0;
    zero.vertical_size_value = 0;
    for (const TSequenceHeaderFields& sh : {zero, TSequenceHeaderFields{}, TSequenceHeaderFields{}}) {
        b.SequenceHeader(sh).SequenceExtension().Gop().Picture(1, 0).PictureCodingExtension().Slices(1, 1);
    }
    b.SequenceEnd();
    Analyse(b, path, kShowTreeMode);
    const std::vector<uint8_t> bytes = ReadFileBytes(path + ".vnf");
    std::vector<uint16_t> tags;
    // A tag needs two bytes, so the walk stops when fewer than two are left.
    for (size_t at = 443; at + 1 < bytes.size();) {
        const uint16_t tag = TagAt(bytes, at);
        tags.push_back(tag);
        at += 2 + static_cast<size_t>(cache::PayloadSize(tag));
    }
    const std::vector<uint16_t> expected = {179, 194, 184, 203, 201, 179, 15,  184, 203,
                                            201, 14,  15,  184, 203, 201, 183, 209};
    EXPECT_EQ(tags, expected);
}

}  // namespace
}  // namespace velmora::test
