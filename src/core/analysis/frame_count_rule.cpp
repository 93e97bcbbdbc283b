// The frame-count rule: a table of picture patterns, the last one that matches decides.
#include "analysis/frame_count_rule.h"

namespace velmora {

int64_t DisplayedFramesFor(const TPictureHistory& History, int64_t FieldCount) {
    // The first nine fields follow the order of values below (t2 against Types[0], the oldest
    // picture); a is the rounding the pattern gives.
    struct Pattern {
        int t2, t1, t0, f2, r2, f1, r1, f0, r0, a;  // -1: any value
    };
    // Tested in order; the last pattern that matches decides.
    static constexpr Pattern kPatterns[] = {
        {-1, 3, -1, -1, -1, 1, 1, -1, -1, 1}, {-1, 2, -1, -1, -1, 1, 1, -1, -1, 0},
        {-1, 3, -1, -1, -1, 0, 0, -1, -1, 1}, {-1, 2, -1, -1, -1, 1, 0, -1, -1, 1},
        {-1, -1, 2, -1, -1, 0, 1, -1, -1, 0}, {-1, 3, 3, -1, -1, 1, 0, 1, 0, 1},
        {-1, 3, 2, -1, -1, 1, 1, 1, 1, 0},    {2, 3, 3, 0, 1, 1, 1, 0, 0, 0},
        {-1, 3, 2, -1, -1, 1, 1, 0, 1, 0},    {-1, 2, 2, -1, -1, 0, 0, 0, 1, 0},
        {-1, 2, 2, -1, -1, 0, 1, 1, 0, 1},    {-1, 2, 2, -1, -1, 1, 0, 1, 1, 0},
    };
    const int values[9] = {History.Types[0],
                           History.Types[1],
                           History.Types[2],
                           History.TopFieldFirst[0],
                           History.RepeatFirstField[0],
                           History.TopFieldFirst[1],
                           History.RepeatFirstField[1],
                           History.TopFieldFirst[2],
                           History.RepeatFirstField[2]};
    // The default when no pattern matches: round up only when the last picture repeats its first
    // field.
    int a = History.RepeatFirstField[2] == 1 ? 1 : 0;
    for (const Pattern& p : kPatterns) {
        const int want[9] = {p.t2, p.t1, p.t0, p.f2, p.r2, p.f1, p.r1, p.f0, p.r0};
        bool match = true;
        for (int i = 0; i < 9 && match; ++i) {
            match = want[i] < 0 || want[i] == values[i];
        }
        // No break: every pattern is tried and later matches overwrite a, so the last match wins.
        if (match) {
            a = p.a;
        }
    }
    // E.g. 5 fields with a 1 give 3 frames, with a 0 give 2.
    return (FieldCount + a) / 2;
}

}  // namespace velmora
