// Start codes read from a stream file by offset, for the tools that edit a piece: bytes read at an
// offset, and the next or the N-th start code of a kind, found with the block search.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// Up to Count bytes of the file at offset At; fewer where the file ends or cannot be read.
std::vector<uint8_t> ReadBytes(int Fd, int64_t At, int64_t Count);

// The offset in Bytes of the first start code at or after From whose value is Value (any value for
// -1), or -1.
int64_t FindStartCode(const std::vector<uint8_t>& Bytes, int64_t From, int32_t Value);

// The offset in the file of the next start code at or after From, before Limit, whose value Wanted
// accepts.
std::optional<int64_t> NextStartCode(int Fd, int64_t From, int64_t Limit, bool (*Wanted)(uint8_t));

// The offset of the Count-th start code with this value at or after From; nothing when the file has
// fewer.
std::optional<int64_t> NthStartCode(int Fd, int64_t From, int32_t Value, int64_t Count);

}  // namespace velmora
