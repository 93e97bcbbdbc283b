// Cuts the bytes of a byte source into the bit reader's blocks, each followed by the first bytes of
// the next so that a look past a block's end needs no read of its own (a source cannot read at an
// offset), and gathers the source's messages with the block they arose in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/byte_source.h"
#include "io/read_ahead.h"

namespace velmora {

class TSourceBlocks {
  public:
    // The longest look past a block's end: PeekBits takes at most 32 bits from the byte of the next
    // unread bit on, so up to four bytes of the next block.
    static constexpr int32_t kTail = 4;

    explicit TSourceBlocks(int32_t BlockSize);

    // The log to give the source: its messages go with the block being filled. It refers to this
    // object, which must outlive the source.
    TSourceLog Log();
    void Attach(std::unique_ptr<IByteSource> Source);

    // Fills Data (room for the block size and kTail) with the next block: Size is the block size
    // until the stream ends, Tail the bytes of the next block behind it. A read error ends the
    // stream with a note that says why; the bytes of that read are lost.
    void Fill(uint8_t* Data, TReadAhead::TBlock& Block);

  private:
    int32_t FBlockSize;
    std::unique_ptr<IByteSource> FSource;
    uint8_t FCarry[kTail] = {};  // the tail of the block before, the start of the next
    int32_t FCarrySize = 0;
    bool FEnded = false;
    std::vector<std::string> FNotes;  // messages since the last block was filled
};

}  // namespace velmora
