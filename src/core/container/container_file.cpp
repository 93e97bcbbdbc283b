/*
 * Identifies a file's container from its first bytes and lists its video streams. An elementary
 * file counts as one stream. A program stream is walked up to kVideoProbeBytes past its first
 * packet, collecting the video stream ids it meets. A transport stream's program tables are read
 * up to the same limit. OpenVideoSource then builds a byte source for the chosen stream on the
 * same descriptor, starting at the first packet the probe found. DescribeVideoStream and
 * ContainerChoiceKey turn that choice into text for messages and for keying kept results.
 */
#include "container/container_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "container/elementary_source.h"
#include "container/program_stream.h"
#include "container/transport_stream.h"
#include "io/file_handle.h"
#include "io/system_error.h"

namespace velmora {

namespace {

// Reads at most kDetectBytes from offset 0. A shorter file gives a shorter vector, so
// DetectContainer sees only bytes that exist. A read error throws EContainerReadError with the
// errno text.
std::vector<uint8_t> ReadHead(int Fd, const std::string& FileName) {
    std::vector<uint8_t> head(kDetectBytes);
    const TTransfer read = ReadAt(Fd, head.data(), static_cast<int64_t>(head.size()), 0);
    if (read.Error != 0) {
        throw EContainerReadError("Unable to read from file " + FileName + ": " + ErrnoText(read.Error));
    }
    head.resize(static_cast<size_t>(read.Count));
    return head;
}

// Formats Value as upper-case hex with a 0x prefix, zero-padded to Digits: Hex(224, 2) gives
// "0xE0" and Hex(256, 4) gives "0x0100".
std::string Hex(int32_t Value, int Digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", Digits, static_cast<unsigned>(Value));
    return text;
}

}  // namespace

TContainerInfo ProbeContainer(int Fd, const std::string& FileName) {
    TContainerInfo info;
    const std::vector<uint8_t> head = ReadHead(Fd, FileName);
    info.Format = DetectContainer(head.data(), head.size());
    switch (info.Format.Kind) {
        case TContainerKind::Elementary:
            // An elementary stream has one video stream with all fields zero, so Streams is never
            // empty for this kind.
            info.Streams.push_back({});
            break;
        case TContainerKind::ProgramStream: {
            // With stream id -1 and no log, the walker delivers no payload and writes no message.
            // It only records, in order of first packet, the ids of the video packets it meets
            // before the limit.
            TProgramStreamSource walker(Fd, {0, info.Format.FirstPacket}, FileName, -1, nullptr);
            walker.Walk(info.Format.FirstPacket + kVideoProbeBytes);
            for (const uint8_t id : walker.VideoStreamIds()) {
                info.Streams.push_back({id, 0, 0});
            }
            break;
        }
        case TContainerKind::TransportStream:
            for (const TTransportVideo& video :
                 ListTransportVideo(Fd, info.Format.FirstPacket, FileName, info.Format.PacketSize,
                                    info.Format.FirstPacket + kVideoProbeBytes)) {
                info.Streams.push_back({video.Pid, video.StreamType, video.ProgramNumber});
            }
            break;
        // An unknown container leaves Streams empty, so there is no Index a caller may pass to
        // OpenVideoSource for it.
        case TContainerKind::Unknown:
            break;
    }
    return info;
}

std::unique_ptr<IByteSource> OpenVideoSource(int Fd, const std::string& FileName, const TContainerInfo& Info,
                                             size_t Index, TSourceLog Log) {
    // at() throws std::out_of_range when Index is past the streams found.
    const TVideoStream& stream = Info.Streams.at(Index);
    switch (Info.Format.Kind) {
        case TContainerKind::ProgramStream:
            // Both multiplexed sources start at elementary offset 0 at the file offset of the
            // first packet the probe found.
            return std::make_unique<TProgramStreamSource>(Fd, TRestartPoint{0, Info.Format.FirstPacket},
                                                          FileName, stream.Id, std::move(Log));
        case TContainerKind::TransportStream:
            return std::make_unique<TTransportStreamSource>(Fd, TRestartPoint{0, Info.Format.FirstPacket},
                                                            FileName, Info.Format.PacketSize,
                                                            static_cast<uint16_t>(stream.Id), std::move(Log));
        case TContainerKind::Elementary:
        case TContainerKind::Unknown:
            break;
    }
    // An elementary or unknown container is read as raw bytes from offset 0.
    return std::make_unique<TElementarySource>(Fd, 0, FileName);
}

std::string DescribeVideoStream(TContainerKind Kind, const TVideoStream& Stream) {
    switch (Kind) {
        case TContainerKind::ProgramStream:
            return "stream id " + Hex(Stream.Id, 2);
        case TContainerKind::TransportStream:
            // Any stream type other than 0x01 is named MPEG-2 video.
            return "PID " + std::to_string(Stream.Id) + " (" + Hex(Stream.Id, 4) + "), program " +
                   std::to_string(Stream.ProgramNumber) +
                   (Stream.StreamType == 0x01 ? ", MPEG-1 video" : ", MPEG-2 video");
        case TContainerKind::Elementary:
        case TContainerKind::Unknown:
            break;
    }
    return "elementary stream";
}

// Starts with ContainerName of the kind and, for a multiplexed container, adds the stream id
// padded as in DescribeVideoStream. Two streams of one file therefore give different keys.
std::string ContainerChoiceKey(const TContainerInfo& Info, size_t Index) {
    std::string key(ContainerName(Info.Format.Kind));
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on ":" + a temporary string here.
    if (Info.Format.Kind == TContainerKind::ProgramStream) {
        key.append(":").append(Hex(Info.Streams.at(Index).Id, 2));
    } else if (Info.Format.Kind == TContainerKind::TransportStream) {
        key.append(":").append(Hex(Info.Streams.at(Index).Id, 4));
    }
    return key;
}

TReadOnlyFile::TReadOnlyFile(const std::string& FileName) {
    // Non-blocking so that a FIFO named by mistake cannot stall the open; only regular files pass.
    FFile = TFileHandle(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    // A failed open, a failed fstat and a file that is not regular all raise the same error. Once
    // the checks pass, O_NONBLOCK is cleared so later reads wait as usual.
    if (!FFile.IsOpen() || ::fstat(FFile.Fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw EContainerReadError("Unable to open file " + FileName + " for reading.");
    }
    ::fcntl(FFile.Fd(), F_SETFL, ::fcntl(FFile.Fd(), F_GETFL) & ~O_NONBLOCK);
}

}  // namespace velmora
