// Places where the demultiplexing of one video stream can start again, kept sparse so that random
// access to the video of a file of many gigabytes takes little memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

// A packet start where a demultiplexer can begin again and deliver what it delivered from there the
// first time: the first packet of a PES packet of the stream.
struct TRestartPoint {
    int64_t EsOffset = 0;    // elementary-stream offset of the first byte delivered from there
    int64_t FileOffset = 0;  // of the packet (its timestamp prefix included) or the PES packet
};

class TVideoIndex {
  public:
    // A fraction of a millisecond of demultiplexing at most to reach any offset of a cached file, and
    // 16 bytes kept per 256 KiB of video: 256 KiB for a 4 GiB stream.
    static constexpr int64_t kDefaultSpacing = 256 * 1024;

    // Start: where the stream's first packet lies (elementary offset 0).
    explicit TVideoIndex(TRestartPoint Start, int64_t Spacing = kDefaultSpacing);

    // A demultiplexer passes every restart point; one Spacing or more past the last point kept is
    // kept, so the points stay in order and the index grows only at its end.
    void Note(int64_t EsOffset, int64_t FileOffset) {
        if (EsOffset >= FPoints.back().EsOffset + FSpacing) {
            FPoints.push_back({EsOffset, FileOffset});
        }
    }
    // The last point at or before EsOffset.
    TRestartPoint Before(int64_t EsOffset) const;
    size_t Size() const { return FPoints.size(); }

  private:
    int64_t FSpacing;
    std::vector<TRestartPoint> FPoints;
};

}  // namespace velmora
