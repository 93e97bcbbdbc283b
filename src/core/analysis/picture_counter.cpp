// Per-picture counting and the frame-count rules, the pulldown pattern table among them.
#include "analysis/picture_counter.h"

#include <algorithm>

#include "text/rounding.h"
#include "text/value_tables.h"

namespace velmora {

namespace {

// Half a field more or less for the last picture, after the types and field flags of the last three.
int32_t LastFieldRounding(const std::array<int32_t, 3>& Types, const std::array<int32_t, 3>& TopFieldFirst,
                          const std::array<int32_t, 3>& RepeatFirstField) {
    // Each pattern lists nine wanted values in the order of values below: the coding types of the
    // picture two back, one back and the last, then top_field_first and repeat_first_field for
    // those same three pictures. The field a is the rounding that the pattern gives.
    struct TPattern {
        int t2, t1, t0, f2, r2, f1, r1, f0, r0, a;  // -1: any value
    };
    // Tested in order; the last pattern that matches decides.
    static constexpr TPattern kPatterns[] = {
        {-1, 3, -1, -1, -1, 1, 1, -1, -1, 1}, {-1, 2, -1, -1, -1, 1, 1, -1, -1, 0},
        {-1, 3, -1, -1, -1, 0, 0, -1, -1, 1}, {-1, 2, -1, -1, -1, 1, 0, -1, -1, 1},
        {-1, -1, 2, -1, -1, 0, 1, -1, -1, 0}, {-1, 3, 3, -1, -1, 1, 0, 1, 0, 1},
        {-1, 3, 2, -1, -1, 1, 1, 1, 1, 0},    {2, 3, 3, 0, 1, 1, 1, 0, 0, 0},
        {-1, 3, 2, -1, -1, 1, 1, 0, 1, 0},    {-1, 2, 2, -1, -1, 0, 0, 0, 1, 0},
        {-1, 2, 2, -1, -1, 0, 1, 1, 0, 1},    {-1, 2, 2, -1, -1, 1, 0, 1, 1, 0},
    };
    const int values[9] = {Types[0],
                           Types[1],
                           Types[2],
                           TopFieldFirst[0],
                           RepeatFirstField[0],
                           TopFieldFirst[1],
                           RepeatFirstField[1],
                           TopFieldFirst[2],
                           RepeatFirstField[2]};
    // With no pattern matching, the last picture's own repeat_first_field decides. Example: types
    // {1,3,3}, top_field_first {x,1,1} and repeat_first_field {x,0,0} match only the pattern
    // {-1,3,3,-1,-1,1,0,1,0,1}, so the result is 1 where the default would be 0.
    int32_t a = RepeatFirstField[2] == 1 ? 1 : 0;
    // There is no break, so a later match overwrites an earlier one.
    for (const TPattern& p : kPatterns) {
        const int want[9] = {p.t2, p.t1, p.t0, p.f2, p.r2, p.f1, p.r1, p.f0, p.r0};
        bool match = true;
        // A negative wanted value matches anything, and the inner loop stops at the first
        // mismatch.
        for (int i = 0; i < 9 && match; ++i) {
            match = want[i] < 0 || want[i] == values[i];
        }
        if (match) {
            a = p.a;
        }
    }
    return a;
}

}  // namespace

void TPictureCounter::StartRun() {
    FGopPictureCount = 0;
    // The repeat count restarts here, so FinishScan judges only this run's repeats.
    FRepeatedIndexCount = 0;
    FDisplayIndexMap.clear();
    // The last picture's type stays: it is the analyser's current picture header.
    FTypes = {0, 0, FTypes[2]};
}

void TPictureCounter::MarkDisplayIndex(int32_t Index) {
    // An index outside [0, kDisplayIndexMapSize) is neither marked nor taken as the last index, so
    // a later picture is compared with the last valid one.
    if (Index >= 0 && Index < kDisplayIndexMapSize) {
        if (static_cast<size_t>(Index) >= FDisplayIndexMap.size()) {
            // The map grows to at least double its size, which keeps the number of resizes low.
            // Example: a size of 6 and an index of 6 give 12, while a size of 0 and an index of 5
            // give 6.
            FDisplayIndexMap.resize(
                std::max<size_t>(static_cast<size_t>(Index) + 1, 2 * FDisplayIndexMap.size()));
        }
        FDisplayIndexMap[static_cast<size_t>(Index)] = true;
        FLastDisplayIndex = Index;
    }
}

bool TPictureCounter::IsDisplayIndexMarked(int32_t Index) const {
    // A negative index or one beyond the map reads as unmarked, for example Index - 3 when Index
    // is 2.
    return Index >= 0 && static_cast<size_t>(Index) < FDisplayIndexMap.size() &&
           FDisplayIndexMap[static_cast<size_t>(Index)];
}

bool TPictureCounter::IsNearIndexMarked(int32_t Index) const {
    return IsDisplayIndexMarked(Index - 1) || IsDisplayIndexMarked(Index - 2) ||
           IsDisplayIndexMarked(Index - 3);
}

// An MPEG-1 picture counts when its display index is new, or marked before but near a marked one;
// the same index twice in a row is a repeat and counts only as FinishScan says.
void TPictureCounter::CountMpeg1Picture(int32_t CodingType, int32_t DisplayIndex) {
    // Only coding types 1 to 3 (I, P, B) can count. A D picture or any other type still adds its
    // two fields below.
    if (CodingType >= 1 && CodingType <= 3) {
        bool count = false;
        // The first picture to arrive while no index has been recorded counts unconditionally.
        if (FLastDisplayIndex < 0) {
            count = true;
            MarkDisplayIndex(DisplayIndex);
        } else if (DisplayIndex == FLastDisplayIndex) {
            // A repeated index is not counted here; FinishScan adds one back only when the run saw
            // exactly one repeat.
            ++FRepeatedIndexCount;
        } else if (!IsDisplayIndexMarked(DisplayIndex)) {
            count = true;
            MarkDisplayIndex(DisplayIndex);
        } else {
            // Example: with 0, 1 and 2 marked, index 1 arriving again counts, because index 0 is
            // marked. Index 0 arriving again does not, because -1, -2 and -3 are never marked.
            count = IsNearIndexMarked(DisplayIndex);
        }
        if (count) {
            FSummary.FPictureCount += 1.0;
            FGopPictureCount += 1.0;
        }
    }
    // An MPEG-1 picture is always a frame, so it adds two fields whether or not it counted.
    FSummary.FFieldCount += 2;
    UpdateGopMaximum();
}

void TPictureCounter::CodingExtension(int32_t PictureStructure, int32_t TopFieldFirst,
                                      int32_t RepeatFirstField) {
    // The flags enter the history first, so FinishStatistics sees the last three pictures.
    FieldFlags(TopFieldFirst, RepeatFirstField);
    // A field picture adds 1 field, or 2 with repeat_first_field. A frame picture adds 2, or 3
    // with repeat_first_field. A picture_structure of 0 adds its fields but no picture.
    FSummary.FFieldCount += 1;
    if (RepeatFirstField != 0) {
        FSummary.FFieldCount += 1;
    }
    if (PictureStructure == 1 || PictureStructure == 2) {
        FSummary.FPictureCount += 0.5;
        FGopPictureCount += 0.5;
    } else if (PictureStructure == 3) {
        FSummary.FPictureCount += 1.0;
        FGopPictureCount += 1.0;
        FSummary.FFieldCount += 1;
    }
    UpdateGopMaximum();
}

void TPictureCounter::UpdateGopMaximum() {
    // The +0.1 makes a half count round up. For example, 12.5 becomes 12.6 and rounds to 13, where
    // half-even rounding of 12.5 would give 12.
    const int64_t m = RoundHalfEven(FGopPictureCount + 0.1);
    if (m > static_cast<int64_t>(FSummary.FMaxGopPictures)) {
        FSummary.FMaxGopPictures = static_cast<int32_t>(m);
    }
}

void TPictureCounter::FinishScan() {
    if (FRepeatedIndexCount == 1) {
        FSummary.FPictureCount += 1.0;
    }
}

void TPictureCounter::FinishStatistics() {
    // At 25 fps the frames shown are the rounded picture count; FFrameCount and FPullDown are left
    // as they were.
    if (RoundHalfEven(FrameRateValue(static_cast<uint32_t>(FSummary.FFrameRateCode))) == 25) {
        FSummary.FDisplayedFrames = RoundHalfEven(FSummary.FPictureCount + 0.1);
        return;
    }
    // Example: 33 fields with a rounding of 1 give 17 frames, and with a rounding of 0 give 16.
    FSummary.FDisplayedFrames =
        (FSummary.FFieldCount + LastFieldRounding(FTypes, FTopFieldFirst, FRepeatFirstField)) / 2;
    FSummary.FFrameCount = FSummary.FDisplayedFrames;
    // Fields added by repeat_first_field show more frames than pictures. For example, 4 frame
    // pictures, two of them with the flag, give 10 fields, which is 5 frames.
    if (static_cast<double>(FSummary.FDisplayedFrames) > FSummary.FPictureCount) {
        FSummary.FPullDown = true;
    }
}

void TPictureCounter::RoundCounts() {
    // With pulldown, FFrameCount keeps the frames shown that FinishStatistics set.
    if (!FSummary.FPullDown) {
        FSummary.FFrameCount = RoundHalfEven(FSummary.FPictureCount);
    }
    // The same +0.1 makes a lone field picture round the count up.
    FSummary.FPictureCount = static_cast<double>(RoundHalfEven(FSummary.FPictureCount + 0.1));
}

}  // namespace velmora
