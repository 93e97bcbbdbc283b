// The analysis cache writer.
#include "cache/cache_writer.h"

#include <unistd.h>

#include <cstring>

#include "analysis/header_kinds.h"
#include "analysis/records.h"

namespace velmora {

TCacheWriter::TCacheWriter(const std::string& CacheName, const std::string& StreamName) {
    const TTargetFile target = InspectTarget(CacheName, TLinks::Refuse);
    if (target.Regular && SameFile(CacheName, StreamName)) {
        FReason = "it is the source file itself";
        return;
    }
    auto output = std::make_unique<TOutputFile>(target);
    if (!output->Ok()) {
        FReason = output->Reason();
        return;
    }
    auto records =
        std::make_unique<TVobFileStream>(TFileHandle(::dup(output->Fd())), TVobFileStream::kModeWrite, true);
    if (records->Failed()) {
        return;
    }
    // Room for the header, which is written once its values are known.
    const cache::TCacheHeader placeholder{};
    records->Write(placeholder.Bytes.data(), cache::kHeaderSize);
    FSize = cache::kHeaderSize;
    FOutput = std::move(output);
    FRecords = std::move(records);
}

namespace {

constexpr int kLargestPayload = 80;

// A record as it is written: the tag, little-endian, then the payload. Size is a constant for the
// compiler, so the copy is a few moves rather than a call per record.
template <int Size>
void Encode(uint8_t (&Record)[2 + kLargestPayload], uint16_t Tag, const void* Payload) {
    static_assert(Size <= kLargestPayload);
    Record[0] = static_cast<uint8_t>(Tag & 0xFF);
    Record[1] = static_cast<uint8_t>(Tag >> 8);
    if constexpr (Size > 0) {
        std::memcpy(Record + 2, Payload, Size);
    }
}

// Put knows every payload size of the format.
static_assert([] {
    for (const cache::TRecordFormat& format : cache::kRecordFormats) {
        const int size = format.Payload;
        if (size != 0 && size != 4 && size != 36 && size != 40 && size != 52 && size != 80) {
            return false;
        }
    }
    return true;
}());

}  // namespace

void TCacheWriter::Put(uint16_t Tag, const void* Payload, int Size) {
    uint8_t record[2 + kLargestPayload];
    switch (Size) {
        case 0:
            Encode<0>(record, Tag, Payload);
            break;
        case 4:
            Encode<4>(record, Tag, Payload);
            break;
        case 36:
            Encode<36>(record, Tag, Payload);
            break;
        case 40:
            Encode<40>(record, Tag, Payload);
            break;
        case 52:
            Encode<52>(record, Tag, Payload);
            break;
        case 80:
            Encode<80>(record, Tag, Payload);
            break;
        default:
            return;  // the format has no record of another size
    }
    FRecords->Write(record, 2 + Size);
    FSize += 2 + Size;
}

void TCacheWriter::Store(int32_t Kind, const void* Record, size_t Size) {
    const cache::TRecordFormat* format = cache::FindKind(Kind);
    if (format == nullptr || Size < static_cast<size_t>(format->Payload)) {
        return;  // not a kind the cache keeps
    }
    if (Kind == kind::SequenceHeader) {
        if (!FSequenceHeaderPending) {
            Put(cache::tag::RepeatSequenceHeader, nullptr, 0);
            return;
        }
        TSequenceHeaderRecord header;
        std::memcpy(&header, Record, sizeof header);
        FSequenceHeaderPending = header.horizontal_size_value == 0 || header.vertical_size_value == 0;
    } else if (Kind == kind::SequenceExtension) {
        if (!FSequenceExtensionPending) {
            Put(cache::tag::RepeatSequenceExtension, nullptr, 0);
            return;
        }
        FSequenceExtensionPending = false;
    }
    Put(format->Tag, Record, format->Payload);
}

bool TCacheWriter::EndRecords() {
    return FRecords->Close();
}

bool TCacheWriter::Commit(const cache::TCacheHeader& Header) {
    if (WriteAllAt(FOutput->Fd(), Header.Bytes.data(), cache::kHeaderSize, 0) != 0) {
        return false;
    }
    if (!FOutput->Commit()) {
        FReason = FOutput->Reason();
        return false;
    }
    return true;
}

}  // namespace velmora
