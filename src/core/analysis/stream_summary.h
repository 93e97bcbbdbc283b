// What an analysis found: one value that the summary texts, the JSON, the cache header and the tools
// read, the same whether it came from a scan or from the analysis cache.
#pragma once

#include <cstdint>

#include "text/time_code.h"

namespace velmora {

struct TStreamSummary {
    int64_t FFileSize = 0;
    // True when the run was stopped before the end: the values describe the part read.
    bool FAborted = false;

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FFrameRateCode = 0;
    int32_t FAspectRatio = 0;
    bool FPanScan = false;
    uint32_t FBitRate = 0;
    int64_t FMinBitRate = 0;
    int64_t FMaxBitRate = 0;
    int64_t FBitRateSum = 0;
    int32_t FMpegVersion = 1;
    bool FVariableBitRate = false;
    bool FDropFrame = false;
    TTimeCode FStartTimeCode;
    bool FLine21Switch1 = false;
    bool FLine21Switch2 = false;

    // Foreign (system-layer) data: whether any was found and how many blocks, also those a cut-short
    // list does not keep. Only a scan finds it: the analysis cache keeps none.
    bool FUnformattedFound = false;
    int64_t FUnformattedCount = 0;

    int64_t FGopCount = 0;
    int64_t FSequenceHeaderCount = 0;
    int32_t FSequenceEndCount = 0;
    int32_t FMaxGopPictures = 0;
    double FPictureCount = 0;
    int64_t FDisplayedFrames = 0;
    int64_t FFrameCount = 0;
    int64_t FFieldCount = 0;
    bool FPullDown = false;

    bool IsAspect43() const { return FAspectRatio == 2; }
};

}  // namespace velmora
