/*
 * Scans an elementary stream for 00 00 01 prefixes through a window refilled with 1 MiB reads.
 * Next uses memchr to find a zero and checks the two bytes after it. When the window runs out,
 * Refill reads the next block while keeping the last three bytes, so a prefix split across a read
 * boundary is still found. Positions are given in stream offsets through FWindowStart.
 */
#include "preview/start_code_reader.h"

#include <algorithm>
#include <cstring>

namespace velmora {
namespace {

constexpr size_t kWindowSize = size_t{1} << 20;

}  // namespace

TStartCodeReader::TStartCodeReader(IElementaryStreamReader& Stream, int64_t From)
    : FStream(Stream), FWindowStart(From) {}

bool TStartCodeReader::Refill() {
    if (FAtEnd) {
        return false;
    }
    // The last three bytes may begin a prefix that the next read completes: keep them.
    const size_t keep = FWindow.size() >= 3 ? 3 : FWindow.size();
    const int64_t start = FWindowStart + static_cast<int64_t>(FWindow.size() - keep);
    std::vector<uint8_t> next(kWindowSize);
    std::copy(FWindow.end() - static_cast<std::ptrdiff_t>(keep), FWindow.end(), next.begin());
    const size_t got = FStream.Read(start + static_cast<int64_t>(keep),
                                    std::span<uint8_t>(next.data() + keep, next.size() - keep));
    next.resize(keep + got);
    // A read shorter than requested marks the end, so Refill makes no further reads.
    FAtEnd = got < kWindowSize - keep;
    FWindow = std::move(next);
    FWindowStart = start;
    FAt = 0;
    return got > 0;
}

std::optional<TStartCode> TStartCodeReader::Next() {
    for (;;) {
        // Only a zero followed by three more bytes can start a complete code, so the search stops
        // three bytes short of the window's end. Those bytes are searched again from the start of
        // the next window.
        while (FAt + 3 < FWindow.size()) {
            const void* zero = std::memchr(FWindow.data() + FAt, 0, FWindow.size() - 3 - FAt);
            if (zero == nullptr) {
                FAt = FWindow.size() - 3;
                break;
            }
            const size_t i = static_cast<size_t>(static_cast<const uint8_t*>(zero) - FWindow.data());
            if (FWindow[i + 1] == 0 && FWindow[i + 2] == 1) {
                FAt = i + 3;
                return TStartCode{FWindowStart + static_cast<int64_t>(i), FWindow[i + 3]};
            }
            FAt = i + 1;
        }
        if (!Refill()) {
            return std::nullopt;
        }
    }
}

}  // namespace velmora
