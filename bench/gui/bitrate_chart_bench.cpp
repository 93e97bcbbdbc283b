// Times a redraw of the bit-rate chart (the series for the view, then the painting) holding a stream of
// 1,000,000 pictures: the whole stream in view, and ten seconds of it with the pictures drawn.
// Usage: bitrate_chart_bench [PICTURES] [PNG]; PNG, when given, receives the chart of the whole stream.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bitrate_chart.h"
#include "statistics/statistics_collector.h"

using namespace velmora;
using namespace velmora::gui;

namespace {

// Each figure is the mean of ten redraws.
constexpr int kRuns = 10;

// PAL at 25 frames/s in GOPs of IBBPBBPBBPBB whose sizes drift, as an encoder's would.
TStreamStatistics MakeStatistics(int64_t Pictures) {
    TStatisticsCollector collector(true);
    collector.OnSequenceHeader({0, 15000, 112, 3});
    collector.OnSequenceExtension({});
    int64_t position = 0;
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so every run builds the same stream; it
    // returns 0 to 999, adding up to 9,990 bytes to a picture.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % 1000;
    };
    for (int64_t n = 0; n < Pictures; ++n) {
        // Pictures come in GOPs of 12; the GOP header at the start of each takes 8 bytes of
        // position.
        const int64_t inGop = n % 12;
        if (inGop == 0) {
            collector.OnGopHeader({position, 0, 0, 0, 0, false, n == 0, false});
            position += 8;
        }
        // 1 for the first picture of the GOP, 2 for pictures 3, 6 and 9, 3 for the rest, giving
        // the IBBPBBPBBPBB pattern with 1 as I, 2 as P, 3 as B.
        const int32_t type = inGop == 0 ? 1 : inGop % 3 == 0 ? 2 : 3;
        // The scale steps through 1.0, 1.5 and 2.0 every 2,000 pictures: picture 4,500 gets (4500
        // / 2000) % 3 = 2, so a P picture there is 50,000 bytes plus noise.
        const double scene = 1.0 + 0.5 * ((n / 2000) % 3);
        const int64_t size = static_cast<int64_t>((type == 1   ? 60000
                                                   : type == 2 ? 25000
                                                               : 10000) *
                                                  scene) +
                             static_cast<int64_t>(next()) * 10;
        TPictureEvent picture;
        picture.Position = position;
        picture.CodingType = type;
        picture.TemporalReference = static_cast<int32_t>(inGop);
        picture.CodingExtension = true;
        collector.OnPicture(picture);
        // Each picture ends where the next header starts, so the collector's picture sizes add up
        // to the stream size.
        position += size;
        collector.OnPictureEnd(position);
    }
    collector.OnEndOfFile(position);
    return collector.Take();
}

double MillisecondsPerRedraw(TBitrateChart& chart) {
    QElapsedTimer timer;
    timer.start();
    for (int run = 0; run < kRuns; ++run) {
        chart.Redraw();
        chart.viewport()->repaint();
    }
    // Nanoseconds to milliseconds, divided by the run count: 10 redraws in 250 ms give 25.0 ms.
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / kRuns;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // At least 12 pictures, so there is always one whole GOP.
    const int64_t pictures = argc > 1 ? std::max<int64_t>(std::atoll(argv[1]), 12) : 1'000'000;
    const TStreamStatistics statistics = MakeStatistics(pictures);

    TBitrateChart chart;
    chart.resize(1280, 600);
    // Shown and laid out at its final size before any data arrives and before timing starts.
    chart.show();
    QApplication::processEvents();
    chart.SetFrameRate(statistics.Summary.FrameRate);
    chart.SetSequenceBitRate(statistics.Summary.SequenceBitRate);
    chart.AppendSeconds(statistics.SecondBits);
    chart.AppendGops(statistics.Gops);
    chart.AppendPictures(statistics.Pictures);

    // No range has been set yet, so the whole stream is in view; the PNG is written after this
    // timing and does not count in it.
    const double whole = MillisecondsPerRedraw(chart);
    if (argc > 2 && !chart.ExportPng(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "%s could not be written\n", argv[2]);
        return 1;
    }
    // Ten seconds from the middle of the stream, short enough for the individual pictures to be
    // drawn.
    chart.ShowRange(statistics.Summary.Duration / 2, statistics.Summary.Duration / 2 + 10);
    const double tenSeconds = MillisecondsPerRedraw(chart);
    std::printf(
        "chart redraw, %lld pictures (%zu GOPs, %zu seconds): whole stream %.1f ms, 10 s with pictures %.1f "
        "ms\n",
        static_cast<long long>(pictures), statistics.Gops.size(), statistics.SecondBits.size(), whole,
        tenSeconds);
    return 0;
}
