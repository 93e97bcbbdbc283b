// Picture statistics: picture, field and frame counts, the largest GOP and the pulldown decision.
#include <algorithm>
#include <cmath>

#include "analysis/frame_count_rule.h"
#include "analysis/m2v_stream.h"
#include "text/rounding.h"
#include "text/value_tables.h"

namespace velmora {

// Grows the map to at least Index + 1 entries or to double its size, whichever is larger, so
// marking rising indexes resizes it only now and then. For example, size 10 and Index 12 resize it
// to max(13, 20) = 20. An index outside [0, kDisplayIndexMapSize) is ignored and leaves
// FLastDisplayIndex unchanged.
void TM2VStream::MarkDisplayIndex(int32_t Index) {
    if (Index >= 0 && Index < kDisplayIndexMapSize) {
        if (static_cast<size_t>(Index) >= FDisplayIndexMap.size()) {
            FDisplayIndexMap.resize(
                std::max<size_t>(static_cast<size_t>(Index) + 1, 2 * FDisplayIndexMap.size()));
        }
        FDisplayIndexMap[static_cast<size_t>(Index)] = true;
        FLastDisplayIndex = Index;
    }
}

// Negative indexes and indexes past the map's current size read as unmarked, so IsNearIndexMarked
// can ask about Index - 3 near zero without its own checks.
bool TM2VStream::IsDisplayIndexMarked(int32_t Index) const {
    return Index >= 0 && static_cast<size_t>(Index) < FDisplayIndexMap.size() &&
           FDisplayIndexMap[static_cast<size_t>(Index)];
}

// True when any of the three indexes just below Index is marked. At Index 1, the indexes 0, -1 and
// -2 are asked, and the two negative ones count as unmarked.
bool TM2VStream::IsNearIndexMarked(int32_t Index) const {
    return IsDisplayIndexMarked(Index - 1) || IsDisplayIndexMarked(Index - 2) ||
           IsDisplayIndexMarked(Index - 3);
}

// Only coding types 1 to 3 are considered. An index equal to the last marked one counts nothing
// and only increments FRepeatedIndexCount. An index not yet marked counts and is marked. An index
// marked before counts only when one of the three below it is marked, and it is not marked again,
// so FLastDisplayIndex keeps its value.
void TM2VStream::CountMpeg1Picture() {
    const int32_t type = FPictureHeader.picture_coding_type;
    const int32_t index = FPictureHeader.display_index;
    if (type < 1 || type > 3) {
        return;
    }
    bool count = false;
    // MarkDisplayIndex never stores a negative value, so a negative FLastDisplayIndex means
    // nothing has been marked since it was set. If this first index is out of range it is not
    // marked, and the next picture also takes this branch.
    if (FLastDisplayIndex < 0) {
        count = true;
        MarkDisplayIndex(index);
    } else if (index == FLastDisplayIndex) {
        ++FRepeatedIndexCount;
    } else if (!IsDisplayIndexMarked(index)) {
        count = true;
        MarkDisplayIndex(index);
    } else {
        count = IsNearIndexMarked(index);
    }
    if (count) {
        FSummary.FPictureCount += 1.0;
        FGopPictureCount += 1.0;
    }
}

// Adds two fields for every MPEG-1 picture, whether or not CountMpeg1Picture counted it.
void TM2VStream::CountMpeg1PictureStep() {
    CountMpeg1Picture();
    FSummary.FFieldCount += 2;
    UpdateGopMaximum();
}

// Structure 1 or 2 adds half a picture. Structure 3 adds a whole picture and a second field. Any
// other value adds only fields. For example, a frame picture with repeat_first_field set adds 3
// fields and 1 picture, and a field picture with it set adds 2 fields and 0.5 picture.
void TM2VStream::CountMpeg2PictureStep() {
    const int32_t structure = FPictureCodingExtension.picture_structure;
    FSummary.FFieldCount += 1;
    if (FPictureCodingExtension.repeat_first_field != 0) {
        FSummary.FFieldCount += 1;
    }
    if (structure == 1 || structure == 2) {
        FSummary.FPictureCount += 0.5;
        FGopPictureCount += 0.5;
    } else if (structure == 3) {
        FSummary.FPictureCount += 1.0;
        FGopPictureCount += 1.0;
        FSummary.FFieldCount += 1;
    }
    UpdateGopMaximum();
}

void TM2VStream::UpdateGopMaximum() {
    // Adding 0.1 before the half-even rounding makes a half count round up: 2.5 becomes 2.6 and
    // then 3, where half-even alone would give 2. The maximum only ever grows.
    const int64_t m = RoundHalfEven(FGopPictureCount + 0.1);
    if (m > static_cast<int64_t>(FSummary.FMaxGopPictures)) {
        FSummary.FMaxGopPictures = static_cast<int32_t>(m);
    }
}

void TM2VStream::ComputeFrameCount() {
    TPictureHistory history;
    // The three arrays run oldest first: the picture before the previous, the previous, then the
    // current picture.
    history.Types = {FPrevPrevPictureType, FPrevPictureType, FPictureHeader.picture_coding_type};
    history.TopFieldFirst = {FPrevPrevTopFieldFirst, FPrevTopFieldFirst,
                             FPictureCodingExtension.top_field_first};
    history.RepeatFirstField = {FPrevPrevRepeatFirstField, FPrevRepeatFirstField,
                                FPictureCodingExtension.repeat_first_field};
    FSummary.FDisplayedFrames = DisplayedFramesFor(history, FSummary.FFieldCount);
}

void TM2VStream::FinishStatistics() {
    // At a frame rate that rounds to 25, the displayed frames are the picture count rounded with
    // halves up, and FFrameCount and FPullDown are left as they were.
    if (RoundHalfEven(FrameRateValue(static_cast<uint32_t>(FSummary.FFrameRateCode))) == 25) {
        FSummary.FDisplayedFrames = RoundHalfEven(FSummary.FPictureCount + 0.1);
        return;
    }
    ComputeFrameCount();
    FSummary.FFrameCount = FSummary.FDisplayedFrames;
    // FPullDown is only ever set here, never cleared. For example, 100 pictures with 125 displayed
    // frames set it.
    if (static_cast<double>(FSummary.FDisplayedFrames) > FSummary.FPictureCount) {
        FSummary.FPullDown = true;
    }
}

}  // namespace velmora
