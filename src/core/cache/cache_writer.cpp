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

void TCacheWriter::Put(uint16_t Tag, const void* Payload, int Size) {
    uint8_t record[2 + 80];
    record[0] = static_cast<uint8_t>(Tag & 0xFF);
    record[1] = static_cast<uint8_t>(Tag >> 8);
    if (Size > 0) {
        std::memcpy(record + 2, Payload, static_cast<size_t>(Size));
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
