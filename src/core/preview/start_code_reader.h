// Start codes (00 00 01 xx) of an elementary stream, found in order from a position through a
// fixed-size window, so a search over a long stretch holds one buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "preview/stream_reader.h"

namespace velmora {

struct TStartCode {
    int64_t Position = 0;  // of the first 00 of the prefix
    uint8_t Value = 0;
};

class TStartCodeReader {
  public:
    TStartCodeReader(IElementaryStreamReader& Stream, int64_t From);
    // The next start code, or nothing at the stream's end.
    std::optional<TStartCode> Next();
    // The stream's end, once Next has returned nothing.
    int64_t End() const { return FWindowStart + static_cast<int64_t>(FWindow.size()); }

  private:
    bool Refill();

    IElementaryStreamReader& FStream;
    std::vector<uint8_t> FWindow;
    int64_t FWindowStart = 0;
    size_t FAt = 0;  // next byte of the window to look at
    bool FAtEnd = false;
};

}  // namespace velmora
