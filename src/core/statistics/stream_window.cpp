#include "statistics/stream_window.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// A header run is a few hundred bytes; a read that misses doubles, up to the largest.
constexpr int64_t kFirstRead = 1024;
constexpr int64_t kLargestRead = int64_t{256} << 10;

}  // namespace

TStreamWindow::TStreamWindow(const std::string& FileName)
    : FFile(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (FFile.IsOpen() && ::fstat(FFile.Fd(), &st) == 0) {
        FFileSize = st.st_size;
    }
}

bool TStreamWindow::Load(int64_t At, int64_t Count) {
    At = std::clamp<int64_t>(At, 0, FFileSize);
    Count = std::min(Count, FFileSize - At);
    if (At >= FStart && At + Count <= FStart + FLength) {
        return true;
    }
    // Never fewer bytes than a header run takes: the headers after this one come with it.
    const int64_t want = std::min(std::max(Count, kFirstRead), FFileSize - At);
    if (want > FCapacity) {
        FCapacity = std::max(want, kFirstRead);
        FBuffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(FCapacity));
    }
    const TTransfer got = FFile.ReadAt(FBuffer.get(), want, At);
    FStart = At;
    FLength = got.Count;
    return got.Count == want;
}

std::span<const uint8_t> TStreamWindow::Bytes(int64_t At, int64_t Count) {
    if (!Load(At, Count)) {
        return {};
    }
    const int64_t from = std::clamp<int64_t>(At, 0, FFileSize) - FStart;
    return {FBuffer.get() + from, static_cast<size_t>(std::min(Count, FLength - from))};
}

bool TStreamWindow::Holds(int64_t At, int64_t Count) const {
    return At >= FStart && At + Count <= FStart + FLength;
}

std::optional<TStartCodeAt> TStreamWindow::NextStartCode(int64_t From, bool (*Wanted)(uint8_t)) {
    int64_t size = kFirstRead;
    for (int64_t at = std::max<int64_t>(From, 0); at + 4 <= FFileSize;) {
        // What the window holds is searched first; reads go on from where it ends, growing.
        if (!Holds(at, 4)) {
            if (!Load(at, size)) {
                return std::nullopt;
            }
            size = std::min(size * 2, kLargestRead);
        }
        const uint8_t* data = FBuffer.get() + (at - FStart);
        const int64_t length = FStart + FLength - at;
        // k is where a prefix may begin; its 0x01 is two bytes on and its value one more.
        for (int64_t k = 0; k + 3 < length;) {
            const void* one = std::memchr(data + k + 2, 1, static_cast<size_t>(length - k - 3));
            if (one == nullptr) {
                break;
            }
            const int64_t end = static_cast<const uint8_t*>(one) - data;
            if (data[end - 1] == 0 && data[end - 2] == 0 && (Wanted == nullptr || Wanted(data[end + 1]))) {
                return TStartCodeAt{at + end - 2, data[end + 1]};
            }
            k = end - 1;
        }
        // The last three bytes may begin a prefix: the search goes on from there.
        at = FStart + FLength - 3;
    }
    return std::nullopt;
}

std::optional<TStartCodeAt> TStreamWindow::PreviousStartCode(int64_t Before) {
    int64_t size = kFirstRead;
    // A prefix beginning before Before has its value byte at most at Before + 2.
    for (int64_t end = std::min(Before + 3, FFileSize); end >= 4;) {
        if (!(end <= FStart + FLength && end - 4 >= FStart)) {
            const int64_t at = std::max<int64_t>(end - size, 0);
            if (!Load(at, end - at)) {
                return std::nullopt;
            }
            size = std::min(size * 2, kLargestRead);
        }
        const uint8_t* data = FBuffer.get();
        for (int64_t k = end - 4 - FStart; k >= 0; --k) {
            if (data[k + 2] == 1 && data[k + 1] == 0 && data[k] == 0) {
                return TStartCodeAt{FStart + k, data[k + 3]};
            }
        }
        if (FStart == 0) {
            break;
        }
        // The first three bytes may end a prefix: the next read ends just after them.
        end = FStart + 3;
    }
    return std::nullopt;
}

}  // namespace velmora
