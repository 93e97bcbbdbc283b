// Writes a piece made of ranges of the source and bytes of its own (copied headers, patched fields).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/output_file.h"
#include "tools/range_copier.h"
#include "tools/tool_status.h"

namespace velmora {

// Count bytes of the source from Start, or, when Bytes is not empty, Bytes as they are.
struct TPieceSegment {
    int64_t Start = 0;
    int64_t Count = 0;
    std::vector<uint8_t> Bytes;

    int64_t Length() const { return Bytes.empty() ? Count : static_cast<int64_t>(Bytes.size()); }
};

// The segments' bytes one after the other into Dst, which is replaced only once all are written; the
// same refusals as WriteRanges.
TToolStatus WritePiece(TRangeCopier& Source, const std::string& Dst, std::span<const TPieceSegment> Segments,
                       TLinks Links = TLinks::Follow);

// The total length of the segments.
int64_t PieceLength(std::span<const TPieceSegment> Segments);

}  // namespace velmora
