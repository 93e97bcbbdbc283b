/*
 * Gives the editing tools random access to a container's video elementary stream. It keeps one
 * demultiplexing source, and reopens it at a restart point from the index when a read lies behind
 * the source or far ahead of it. Every source it opens records its PES starts into the shared
 * FIndex. The size becomes known the first time a source runs out.
 */
#include "container/video_bytes.h"

#include <limits>

#include "container/program_stream.h"
#include "container/transport_stream.h"
#include "io/file_stream_bytes.h"

namespace velmora {

// The index is seeded with elementary offset 0 at the first packet, so OpenAt can start from the
// very beginning.
TContainerVideoBytes::TContainerVideoBytes(int Fd, std::string FileName, const TContainerInfo& Info,
                                           size_t Index, int64_t Spacing)
    : FFd(Fd),
      FFileName(std::move(FileName)),
      FFormat(Info.Format),
      FStream(Info.Streams.at(Index)),
      FIndex({0, Info.Format.FirstPacket}, Spacing) {}

std::unique_ptr<IByteSource> TContainerVideoBytes::OpenAt(TRestartPoint From) {
    // Damage was reported when the file was analysed: the tools need the bytes, not the messages.
    if (FFormat.Kind == TContainerKind::TransportStream) {
        auto source = std::make_unique<TTransportStreamSource>(FFd, From, FFileName, FFormat.PacketSize,
                                                               static_cast<uint16_t>(FStream.Id), nullptr);
        // Every source records into the same index, so points found by any source serve later
        // moves.
        source->RecordRestartPoints(&FIndex);
        return source;
    }
    auto source = std::make_unique<TProgramStreamSource>(FFd, From, FFileName, FStream.Id, nullptr);
    source->RecordRestartPoints(&FIndex);
    return source;
}

bool TContainerVideoBytes::MoveTo(int64_t Offset) {
    if (FSize >= 0 && Offset >= FSize) {
        return false;
    }
    const int64_t at = FSource ? FSource->Position() : -1;
    if (at == Offset) {
        return true;
    }
    // Going on from where the source stands beats starting again when no restart point lies between.
    const TRestartPoint from = FIndex.Before(Offset);
    // Reopens when the source stands before the restart point (reopening skips less) or past
    // Offset, since sources only move forward. E.g. with the source at 5000 and Before giving 4096
    // for Offset 6000, it goes on and skips 1000.
    if (at < from.EsOffset || at > Offset) {
        FSource = OpenAt(from);
    }
    const int64_t skip = Offset - FSource->Position();
    // A short skip means the stream ended first, and its length is where the source stopped.
    if (FSource->Skip(skip) < skip) {
        FSize = FSource->Position();
        return false;
    }
    return true;
}

int64_t TContainerVideoBytes::ReadAt(uint8_t* Data, int64_t Count, int64_t Offset) {
    try {
        if (Offset < 0 || Count <= 0 || !MoveTo(Offset)) {
            return 0;
        }
        const int64_t got = FSource->Read(Data, Count);
        // A short read also fixes the size.
        if (got < Count) {
            FSize = FSource->Position();
        }
        return got;
    } catch (const EContainerReadError&) {
        // A source stopped by an error is in no known place: the next read starts again.
        FSource.reset();
        throw;
    }
}

int64_t TContainerVideoBytes::Size() {
    if (FSize < 0) {
        try {
            // Skipping toward the largest offset runs the source to its end, indexing the stream,
            // and the short skip there sets FSize.
            MoveTo(std::numeric_limits<int64_t>::max());
        } catch (const EContainerReadError&) {
            FSource.reset();
            throw;
        }
    }
    return FSize;
}

std::unique_ptr<IStreamBytes> OpenStreamBytes(int Fd, const std::string& FileName, const TContainerInfo& Info,
                                              size_t Index) {
    if (Info.Format.Kind == TContainerKind::ProgramStream ||
        Info.Format.Kind == TContainerKind::TransportStream) {
        return std::make_unique<TContainerVideoBytes>(Fd, FileName, Info, Index);
    }
    // Other formats are read straight from the file.
    return std::make_unique<TFileStreamBytes>(Fd, FileName);
}

}  // namespace velmora
