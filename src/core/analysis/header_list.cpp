// The header list's entries and their arena.
#include "analysis/header_list.h"

namespace velmora {

THeaderRecord THeaderList::operator[](int64_t Index) const {
    // Index is not range-checked.
    const TEntry& e = FEntries[static_cast<size_t>(Index)];
    THeaderRecord rec;
    rec.Kind = e.Kind;
    rec.Index = Index;
    // An empty entry keeps an empty span, with no pointer into the arena.
    if (e.Size > 0) {
        rec.Data = std::span<const uint8_t>(At(e.Offset), e.Size);
    }
    return rec;
}

int64_t THeaderList::Append(int32_t Kind, const void* Data, size_t Size) {
    TEntry e{Kind, static_cast<uint32_t>(Size), FUsed};
    if (Size > 0) {
        // A new chunk is needed when the record would cross the current chunk's end or FUsed
        // already lies past the chunks allocated, so no record ever spans two chunks and At gives
        // contiguous bytes.
        if (FUsed % kChunkSize + Size > kChunkSize || FUsed / kChunkSize >= FChunks.size()) {
            if (FUsed % kChunkSize != 0) {
                // Rounds up to the next chunk start, leaving the tail unused; e.g. 10 bytes left
                // and Size 20 moves FUsed to the next multiple of kChunkSize.
                FUsed = (FUsed / kChunkSize + 1) * kChunkSize;
            }
            if (FUsed / kChunkSize >= FChunks.size()) {
                // Append writes every byte it hands out: the chunk needs no clearing.
                FChunks.emplace_back(static_cast<uint8_t*>(AllocateHugePageBacked(kChunkSize)));
            }
        }
        e.Offset = FUsed;
        // A null Data, as AppendEmpty gives but with a size, yields zeroed record bytes.
        if (Data != nullptr) {
            std::memcpy(At(FUsed), Data, Size);
        } else {
            std::memset(At(FUsed), 0, Size);
        }
        FUsed += Size;
    }
    FEntries.push_back(e);
    return static_cast<int64_t>(FEntries.size()) - 1;
}

std::span<uint8_t> THeaderList::MutableData(int64_t Index) {
    const TEntry& e = FEntries[static_cast<size_t>(Index)];
    if (e.Size == 0) {
        return {};
    }
    return std::span<uint8_t>(At(e.Offset), e.Size);
}

void THeaderList::Clear() {
    FEntries.clear();
    // shrink_to_fit gives back the entries' memory, and clearing FChunks frees every arena chunk.
    FEntries.shrink_to_fit();
    FChunks.clear();
    FUsed = 0;
}

size_t THeaderList::MemoryBytes() const {
    // Counts capacity and whole chunks, so unused tails and reserved room are included.
    return FEntries.capacity() * sizeof(TEntry) + FChunks.size() * kChunkSize;
}

}  // namespace velmora
