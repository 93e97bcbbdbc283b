// Per-picture counting: pictures, fields and the largest GOP as the pictures come, and at the end the
// frames shown and the pulldown decision, from the counts and the last three pictures' flags.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/stream_summary.h"

namespace velmora {

// Display indexes beyond this are not marked: a damaged temporal_reference must not grow the map.
inline constexpr int32_t kDisplayIndexMapSize = 2000000;

class TPictureCounter {
  public:
    // Counts into Summary: FPictureCount, FFieldCount and FMaxGopPictures as pictures come, and
    // FDisplayedFrames, FFrameCount and FPullDown when the run finishes.
    explicit TPictureCounter(TStreamSummary& Summary) : FSummary(Summary) {}

    // A new run: the display-index map, the repeat count and the picture types seen are forgotten.
    void StartRun();
    // A GOP header: the pictures of the largest GOP are counted again from here.
    void StartGop() { FGopPictureCount = 0; }

    // A picture header of this picture_coding_type. An MPEG-1 picture counts here, once for each
    // display index it brings (see the .cpp).
    void PictureHeader(int32_t CodingType) { Shift(FTypes, CodingType); }
    void CountMpeg1Picture(int32_t CodingType, int32_t DisplayIndex);
    // A picture coding extension: an MPEG-2 picture counts here, half of one for a field picture.
    void CodingExtension(int32_t PictureStructure, int32_t TopFieldFirst, int32_t RepeatFirstField);
    // The field flags of a picture that is not counted again: the last one of a loaded analysis.
    void FieldFlags(int32_t TopFieldFirst, int32_t RepeatFirstField) {
        Shift(FTopFieldFirst, TopFieldFirst);
        Shift(FRepeatFirstField, RepeatFirstField);
    }

    // The end of a scan: a stream that repeated one display index exactly once counts it after all.
    void FinishScan();
    // The frames shown and the pulldown decision. At 25 frames per second every picture is a frame;
    // otherwise the field count is halved, its last half field rounded by the pattern of the last three
    // pictures.
    void FinishStatistics();
    // The counts of a run that keeps no cache, as whole numbers: the frame count is the picture count
    // unless pulldown shows more.
    void RoundCounts();

  private:
    // Oldest first: [0] two pictures back, [1] the one before, [2] the last.
    using THistory = std::array<int32_t, 3>;
    static void Shift(THistory& History, int32_t Value) { History = {History[1], History[2], Value}; }

    void MarkDisplayIndex(int32_t Index);
    bool IsDisplayIndexMarked(int32_t Index) const;
    bool IsNearIndexMarked(int32_t Index) const;
    void UpdateGopMaximum();

    TStreamSummary& FSummary;
    THistory FTypes{};
    THistory FTopFieldFirst{};
    THistory FRepeatFirstField{};
    double FGopPictureCount = 0;
    int64_t FRepeatedIndexCount = 0;
    // Display indexes seen, one bit each, grown as indexes appear (a stream uses a few thousand).
    std::vector<bool> FDisplayIndexMap;
    int32_t FLastDisplayIndex = -1;
};

}  // namespace velmora
