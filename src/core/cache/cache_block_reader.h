// Reading a cache file's records in large blocks: one platform read per record would dominate a load.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "io/read_ahead.h"

namespace velmora {

class TCacheBlockReader {
  public:
    // Reads the file Fd (FileSize bytes) from Offset on. More than one block is read ahead on a second
    // thread where one can run, so the copying of the next blocks overlaps the parsing of this one.
    TCacheBlockReader(int Fd, int64_t FileSize, int64_t Offset);
    ~TCacheBlockReader();
    TCacheBlockReader(const TCacheBlockReader&) = delete;
    TCacheBlockReader& operator=(const TCacheBlockReader&) = delete;

    // Up to Count bytes; fewer only at the end of the file. Inline for the bytes the block holds: a
    // load reads every record's tag so.
    int32_t Read(void* Data, int32_t Count) {
        if (FSize - FNext >= Count) {
            std::memcpy(Data, FData + FNext, static_cast<size_t>(Count));
            FNext += Count;
            return Count;
        }
        return ReadAcross(static_cast<uint8_t*>(Data), Count);
    }
    // The next Count bytes in place when the block holds them all (nearly always), else nullptr and
    // nothing is consumed: Read then copies them across the block boundary.
    const uint8_t* Take(int32_t Count) {
        if (FSize - FNext < Count) {
            return nullptr;
        }
        const uint8_t* at = FData + FNext;
        FNext += Count;
        return at;
    }

  private:
    int32_t ReadAcross(uint8_t* Data, int32_t Count);
    bool NextBlock();

    // Small enough to stay in the processor's cache between the read and the parse.
    static constexpr int32_t kBlockSize = 256 << 10;
    int FFd;
    int64_t FOffset;  // of the next block, when it is not read ahead
    std::unique_ptr<TReadAhead> FAhead;
    std::unique_ptr<uint8_t[]> FBuffer;
    const uint8_t* FData = nullptr;
    int32_t FSize = 0;
    int32_t FNext = 0;
};

}  // namespace velmora
