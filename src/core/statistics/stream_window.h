// Small reads of a stream file around given offsets: start codes found forward or backward from a known
// one, with reads that start small and grow, so a header run costs a read of a few hundred bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "io/file_handle.h"

namespace velmora {

struct TStartCodeAt {
    int64_t Position = 0;  // the 00 00 01 prefix
    uint8_t Value = 0;
};

class TStreamWindow {
  public:
    // Opened for reading without following the analysis any further; IsOpen() tells whether it could be.
    explicit TStreamWindow(const std::string& FileName);

    bool IsOpen() const { return FFile.IsOpen(); }
    int64_t FileSize() const { return FFileSize; }

    // The first start code whose prefix begins at or after From and whose value Wanted accepts (any
    // value without it); nothing at the end of the file. Passing over the others (the slices of a
    // picture) in one call lets the reads grow.
    std::optional<TStartCodeAt> NextStartCode(int64_t From, bool (*Wanted)(uint8_t) = nullptr);
    // The last start code whose prefix begins before Before (its value byte may lie at Before or after).
    std::optional<TStartCodeAt> PreviousStartCode(int64_t Before);
    // Up to Count bytes at At, fewer only at the end of the file; valid until the next call.
    std::span<const uint8_t> Bytes(int64_t At, int64_t Count);

  private:
    // Makes [At, At + Count) (clipped to the file) the loaded range unless it is already held.
    bool Load(int64_t At, int64_t Count);
    bool Holds(int64_t At, int64_t Count) const;

    TFileHandle FFile;
    int64_t FFileSize = 0;
    std::unique_ptr<uint8_t[]> FBuffer;
    int64_t FCapacity = 0;
    int64_t FStart = 0;   // file offset of FBuffer[0]
    int64_t FLength = 0;  // bytes held
};

}  // namespace velmora
