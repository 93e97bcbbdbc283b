// Times the bit-rate statistics of a run answered from the cache: loading the cache (the "Show tree"
// run with a valid cache), then replaying its header list into the statistics, with and without the
// per-picture list, on a stream with a sequence header before every GOP and on the same stream with
// only its first. Page cache warm; medians of 11 interleaved rounds. The target: load and statistics
// within 2x the load.
// Usage: statistics_bench SAMPLE [WORK_DIR] [SIZE_MIB]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/m2v_stream.h"
#include "cache/analysis_cache.h"
#include "settings/processing_mode.h"
#include "statistics/header_list_feeder.h"
#include "statistics/statistics_collector.h"

namespace {

using velmora::TM2VStream;

constexpr int kRounds = 11;

double Seconds(const std::function<void()>& Work) {
    const auto start = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

std::vector<uint8_t> ReadAll(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample's sequence headers (and what follows them up to the GOP header) all gone but the first.
std::vector<uint8_t> OneSequenceHeader(const std::vector<uint8_t>& Bytes) {
    std::vector<uint8_t> out;
    bool first = true;
    size_t copied = 0;
    for (size_t i = 0; i + 3 < Bytes.size(); ++i) {
        if (Bytes[i] != 0 || Bytes[i + 1] != 0 || Bytes[i + 2] != 1 || Bytes[i + 3] != 0xB3) {
            continue;
        }
        if (first) {
            first = false;
            continue;
        }
        size_t gop = i + 4;
        while (gop + 3 < Bytes.size() &&
               !(Bytes[gop] == 0 && Bytes[gop + 1] == 0 && Bytes[gop + 2] == 1 && Bytes[gop + 3] == 0xB8)) {
            ++gop;
        }
        out.insert(out.end(), Bytes.begin() + static_cast<ptrdiff_t>(copied),
                   Bytes.begin() + static_cast<ptrdiff_t>(i));
        copied = gop;
        i = gop;
    }
    out.insert(out.end(), Bytes.begin() + static_cast<ptrdiff_t>(copied), Bytes.end());
    return out;
}

void WriteRepeated(const std::string& Name, const std::vector<uint8_t>& Unit, int64_t Bytes) {
    std::ofstream out(Name, std::ios::binary | std::ios::trunc);
    for (int64_t written = 0; written < Bytes; written += static_cast<int64_t>(Unit.size())) {
        out.write(reinterpret_cast<const char*>(Unit.data()), static_cast<std::streamsize>(Unit.size()));
    }
}

void Measure(const std::string& Label, const std::string& Stream) {
    // The first run writes the cache; the runs timed load it.
    const velmora::TAnalysisOptions tree = velmora::AnalysisOptionsForMode(velmora::kShowTreeMode);
    {
        TM2VStream scan(Stream);
        velmora::TAnalysisCache cache;
        scan.ParseStream(tree, {}, &cache);
    }
    const auto load = [&Stream, &tree] {
        TM2VStream stream(Stream);
        velmora::TAnalysisCache cache;
        stream.ParseStream(tree, {}, &cache);
    };
    TM2VStream loaded(Stream);
    velmora::TAnalysisCache cache;
    loaded.ParseStream(tree, {}, &cache);
    const auto feed = [&](bool Pictures) {
        return [&, Pictures] {
            velmora::TStatisticsCollector collector(Pictures);
            if (!velmora::FeedHeaderList(loaded.Headers(), loaded.ForeignBlocks(), Stream, collector).Ok) {
                std::fprintf(stderr, "the statistics could not be replayed\n");
            }
        };
    };
    // Interleaved rounds, each ratio taken within its round, so a busy moment of the machine weighs
    // on both sides of it.
    std::vector<double> loads, feeds, withPictures, ratios, pictureRatios;
    for (int round = 0; round < kRounds; ++round) {
        loads.push_back(Seconds(load));
        feeds.push_back(Seconds(feed(false)));
        withPictures.push_back(Seconds(feed(true)));
        ratios.push_back((loads.back() + feeds.back()) / loads.back());
        pictureRatios.push_back((loads.back() + withPictures.back()) / loads.back());
    }
    std::printf(
        "%s: cache load %.1f ms; statistics %.1f ms (load and statistics %.2fx the load), with the "
        "picture list %.1f ms (%.2fx)\n",
        Label.c_str(), 1e3 * Median(loads), 1e3 * Median(feeds), Median(ratios), 1e3 * Median(withPictures),
        Median(pictureRatios));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: statistics_bench SAMPLE [WORK_DIR] [SIZE_MIB]\n");
        return 2;
    }
    const std::filesystem::path dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    const int64_t bytes = (argc > 3 ? std::atoll(argv[3]) : 1024) << 20;
    const std::vector<uint8_t> sample = ReadAll(argv[1]);
    if (sample.empty()) {
        std::fprintf(stderr, "%s could not be read\n", argv[1]);
        return 1;
    }
    const std::string perGop = (dir / "statistics_bench_sequence_per_gop.m2v").string();
    const std::string single = (dir / "statistics_bench_one_sequence.m2v").string();
    WriteRepeated(perGop, sample, bytes);
    std::vector<uint8_t> once = OneSequenceHeader(sample);
    WriteRepeated(single, once, bytes);
    Measure("sequence header per GOP", perGop);
    Measure("one sequence header per copy of the sample", single);
    for (const std::string& name : {perGop, single}) {
        std::filesystem::remove(name);
        std::filesystem::remove(name + ".vnf");
    }
    return 0;
}
