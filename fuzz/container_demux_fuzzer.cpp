// Fuzz target: any byte sequence as a container file. Its first byte chooses the read size; every
// video stream the probe lists is then read to its end through its byte source, which must deliver
// what its position says and end. Reads at offsets drawn from the input, through the random access
// reader that starts the demultiplexer again at its restart points, must give the same bytes.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "container/container_file.h"
#include "container/video_bytes.h"
#include "fuzz_file.h"

namespace {

constexpr int64_t kReadSizes[] = {1, 7, 188, 4096, 524280};
// Restart points this close keep many of them even in a small input.
constexpr int64_t kSpacing = 64;

// Reads at offsets and lengths drawn from the input (in turn from each of its bytes), compared with
// the video read straight through.
void CheckRandomAccess(int Fd, const std::string& Path, const velmora::TContainerInfo& Info, size_t Index,
                       const std::vector<uint8_t>& Video, const uint8_t* Data, size_t Size) {
    velmora::TContainerVideoBytes bytes(Fd, Path, Info, Index, kSpacing);
    const auto size = static_cast<int64_t>(Video.size());
    std::vector<uint8_t> got;
    for (size_t n = 0; n + 1 < Size && n < 64; n += 2) {
        const int64_t offset = (size + 1) * Data[n] / 256;
        const int64_t count = 1 + Data[n + 1] * 8;
        got.resize(static_cast<size_t>(count));
        got.resize(static_cast<size_t>(bytes.ReadAt(got.data(), count, offset)));
        const int64_t expected = std::max<int64_t>(std::min(count, size - offset), 0);
        if (static_cast<int64_t>(got.size()) != expected ||
            !std::equal(got.begin(), got.end(), Video.begin() + offset)) {
            std::abort();
        }
    }
    if (bytes.Size() != size) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora;
    if (size == 0) {
        return 0;
    }
    const int64_t readSize = kReadSizes[data[0] % 5];
    const std::string path = (fuzz::ScratchFolder() / "container.bin").string();
    fuzz::WriteFile(path, data + 1, size - 1);
    try {
        const TReadOnlyFile file(path);
        const TContainerInfo info = ProbeContainer(file.Fd(), path);
        std::vector<uint8_t> buffer(static_cast<size_t>(readSize));
        for (size_t index = 0; index < info.Streams.size(); ++index) {
            const auto source = OpenVideoSource(file.Fd(), path, info, index, [](const std::string&) {});
            std::vector<uint8_t> video;
            for (int64_t got; (got = source->Read(buffer.data(), readSize)) > 0;) {
                video.insert(video.end(), buffer.begin(), buffer.begin() + got);
            }
            // The payload of a file can never be longer than the file.
            const auto total = static_cast<int64_t>(video.size());
            if (total != source->Position() || total > static_cast<int64_t>(size)) {
                std::abort();
            }
            if (info.Format.Kind != TContainerKind::Elementary) {
                CheckRandomAccess(file.Fd(), path, info, index, video, data, size);
            }
        }
    } catch (const EContainerReadError&) {
        // The scratch file could not be read back.
    }
    return 0;
}
