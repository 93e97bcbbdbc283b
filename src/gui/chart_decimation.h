// Reduction of a chart series to the pixel width: at most two points per column of pixels, the lowest
// and the highest of the column in the order they come, so peaks stay where they are at any zoom.
#pragma once

#include <QList>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora::gui {

// The points At(First) .. At(Last - 1), sorted by x and spanning [From, To] (with a point beyond each
// end, so the line leaves the plot), decimated to Columns columns when there are more than twice as
// many points.
template <class TPointAt>
QList<QPointF> DecimatedPoints(int64_t First, int64_t Last, const TPointAt& At, double From, double To,
                               int Columns) {
    QList<QPointF> points;
    if (Last <= First) {
        return points;
    }
    if (Last - First <= 2 * static_cast<int64_t>(Columns)) {
        points.reserve(static_cast<qsizetype>(Last - First));
        for (int64_t i = First; i < Last; ++i) {
            points.append(At(i));
        }
        return points;
    }
    points.reserve(2 * Columns + 4);
    const double width = (To - From) / std::max(Columns, 1);
    int64_t column = INT64_MIN;
    QPointF low;
    QPointF high;
    bool lowFirst = true;
    const auto flush = [&] {
        if (column == INT64_MIN) {
            return;
        }
        points.append(lowFirst ? low : high);
        if (low != high) {
            points.append(lowFirst ? high : low);
        }
    };
    for (int64_t i = First; i < Last; ++i) {
        const QPointF p = At(i);
        const int64_t c = width > 0 ? static_cast<int64_t>(std::floor((p.x() - From) / width)) : 0;
        if (c != column) {
            flush();
            column = c;
            low = high = p;
            lowFirst = true;
            continue;
        }
        if (p.y() < low.y()) {
            low = p;
            lowFirst = false;
        } else if (p.y() > high.y()) {
            high = p;
            lowFirst = true;
        }
    }
    flush();
    return points;
}

}  // namespace velmora::gui
