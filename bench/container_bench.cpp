// Times the container layer: the video of a program or transport stream delivered through its byte
// source in the analyser's 524,280-byte reads, or an elementary stream read through the same
// interface, once per process so that bench/run can set it beside cat and the Quick scan. With
// --scan, the bit reader walks every start code of the video as the analyser does, over the file
// itself for an elementary stream and over the demultiplexed video (read ahead) otherwise.
//
//   container_bench FILE [RUNS] [--scan]
//
// Prints the container, the video bytes delivered (start codes found with --scan), a checksum of
// them and the median seconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "container/container_file.h"
#include "io/file_bit_stream.h"

namespace {

// The bit reader's buffer size.
constexpr int64_t kReadSize = 524280;

struct TPass {
    int64_t Count = 0;  // bytes delivered, or start codes found
    uint64_t Checksum = 0;
    int64_t Messages = 0;
};

TPass ReadSource(const std::string& Name, int Fd, const velmora::TContainerInfo& Info, uint8_t* Buffer) {
    TPass pass;
    const auto source =
        velmora::OpenVideoSource(Fd, Name, Info, 0, [&](const std::string&) { ++pass.Messages; });
    for (int64_t got; (got = source->Read(Buffer, kReadSize)) > 0;) {
        pass.Count += got;
        // One byte per read keeps the reads from being optimised away without adding a pass.
        pass.Checksum = pass.Checksum * 31 + Buffer[static_cast<size_t>(got - 1)];
    }
    return pass;
}

TPass Scan(const std::string& Name, const velmora::TContainerInfo& Info) {
    using namespace velmora;
    TPass pass;
    const TByteSourceFactory video = [&](int Fd, TSourceLog Log) -> std::unique_ptr<IByteSource> {
        if (Info.Format.Kind == TContainerKind::Elementary) {
            return nullptr;
        }
        return OpenVideoSource(Fd, Name, Info, 0, std::move(Log));
    };
    TFileBitStream reader(Name, static_cast<int32_t>(kReadSize), video,
                          [&](const std::string&) { ++pass.Messages; });
    while (reader.FindPattern(1, 24)) {
        ++pass.Count;
        pass.Checksum += reader.PeekBits(8);
    }
    return pass;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora;
    const bool scan = argc > 1 && std::string(argv[argc - 1]) == "--scan";
    const int args = scan ? argc - 1 : argc;
    if (args < 2 || args > 3) {
        std::fprintf(stderr, "usage: container_bench FILE [RUNS] [--scan]\n");
        return 2;
    }
    const std::string name = argv[1];
    const int runs = args > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    try {
        const TReadOnlyFile file(name);
        const TContainerInfo info = ProbeContainer(file.Fd(), name);
        if (info.Streams.empty()) {
            std::fprintf(stderr, "%s: no video stream found\n", name.c_str());
            return 1;
        }
        const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kReadSize);
        std::vector<double> seconds;
        TPass pass;
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            pass = scan ? Scan(name, info) : ReadSource(name, file.Fd(), info, buffer.get());
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("%s %lld %s, checksum %016llx, %lld messages, median %.6f s\n",
                    std::string(ContainerName(info.Format.Kind)).c_str(), static_cast<long long>(pass.Count),
                    scan ? "start codes" : "bytes of video", static_cast<unsigned long long>(pass.Checksum),
                    static_cast<long long>(pass.Messages), seconds[seconds.size() / 2]);
        return 0;
    } catch (const EContainerReadError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const EParserFileException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
