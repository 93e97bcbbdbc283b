/*
 * Cuts a forward-only byte source into read-ahead blocks: each read asks for one block plus kTail
 * bytes, and the extra bytes are both the block's tail and the carried start of the next block.
 */
#include "io/source_blocks.h"

#include <algorithm>
#include <cstring>

namespace velmora {

TSourceBlocks::TSourceBlocks(int32_t BlockSize) : FBlockSize(std::max(BlockSize, 1)) {}

TSourceLog TSourceBlocks::Log() {
    return [this](const std::string& Text) { FNotes.push_back(Text); };
}

void TSourceBlocks::Attach(std::unique_ptr<IByteSource> Source) {
    FSource = std::move(Source);
}

void TSourceBlocks::Fill(uint8_t* Data, TReadAhead::TBlock& Block) {
    std::memcpy(Data, FCarry, static_cast<size_t>(FCarrySize));
    int64_t got = FCarrySize;
    if (!FEnded && FSource) {
        try {
            // One read gives the block and the start of the next: the tail is copied, never read twice.
            const int64_t want = int64_t{FBlockSize} + kTail - FCarrySize;
            const int64_t read = FSource->Read(Data + FCarrySize, want);
            got += read;
            // After a short read or an error, later fills read nothing and hand out only the
            // carry.
            FEnded = read < want;
        } catch (const EByteSourceError& e) {
            FNotes.emplace_back(e.what());
            FEnded = true;
        }
    }
    Block.Size = static_cast<int32_t>(std::min<int64_t>(got, FBlockSize));
    Block.Tail = static_cast<int32_t>(got - Block.Size);
    FCarrySize = Block.Tail;
    std::memcpy(FCarry, Data + Block.Size, static_cast<size_t>(FCarrySize));
    Block.FileEnd = FSource ? FSource->FileOffset() : 0;
    Block.Notes.swap(FNotes);
    // After the swap, FNotes holds whatever notes the block arrived with; clearing it keeps them
    // out of the next block.
    FNotes.clear();
}

}  // namespace velmora
