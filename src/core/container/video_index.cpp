/*
 * Builds the index from its start point and finds restart points by binary search over the points,
 * which are kept in ascending order.
 */
#include "container/video_index.h"

#include <algorithm>

namespace velmora {

TVideoIndex::TVideoIndex(TRestartPoint Start, int64_t Spacing)
    : FSpacing(std::max<int64_t>(Spacing, 1)), FPoints{Start} {}

TRestartPoint TVideoIndex::Before(int64_t EsOffset) const {
    const auto after =
        std::upper_bound(FPoints.begin(), FPoints.end(), EsOffset,
                         [](int64_t Offset, const TRestartPoint& P) { return Offset < P.EsOffset; });
    // An offset before the first point falls back to the start point.
    return after == FPoints.begin() ? FPoints.front() : *(after - 1);
}

}  // namespace velmora
