// What the bit-rate statistics hold: per picture (when asked for), per GOP, per second, and the summary.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "statistics/frame_rate.h"
#include "tools/gop_time_code.h"

namespace velmora {

// One picture in 16 bytes, so that a million of them take 16 MB; its coded index is its place in the
// list. Size saturates at 4 GiB - 1 (only a damaged stream has a picture that large).
struct TPictureStatistic {
    uint64_t Offset : 48;
    uint64_t CodingType : 3;  // 1 I, 2 P, 3 B, 4 D; 0 and 5 to 7 as coded
    uint64_t Structure : 2;   // 1 top field, 2 bottom field, 3 frame (MPEG-1 pictures too)
    uint64_t TopFieldFirst : 1;
    uint64_t RepeatFirstField : 1;
    uint64_t ProgressiveFrame : 1;  // 1 for MPEG-1 pictures
    uint64_t FieldsShown : 2;       // 1 to 3
    uint64_t Captions : 1;          // line-21 caption data came with it
    uint32_t Size;
    int32_t DisplayIndex;  // frames before its GOP plus its temporal_reference
};
static_assert(sizeof(TPictureStatistic) == 16);

// The letter of a picture_coding_type: I, P, B, D, or ? for the forbidden and reserved values.
char PictureTypeLetter(uint32_t CodingType);

// One GOP: a GOP header and what follows, or, in a stream without GOP headers, the stretch from one
// I picture to the next.
struct TGopStatistic {
    int64_t Offset = 0;        // the first header of the run in front of its first picture
    int64_t Size = 0;          // up to the next GOP's offset or the end of the file
    int64_t FirstPicture = 0;  // coded index of its first picture
    int32_t Pictures = 0;
    int32_t IPictures = 0;
    int32_t PPictures = 0;
    int32_t BPictures = 0;
    int64_t Fields = 0;      // fields shown
    double Duration = 0;     // seconds: Fields / (2 x rate)
    double BitRate = 0;      // 8 x Size / Duration in bit/s; 0 without a duration
    bool HasHeader = false;  // false: no GOP header, and so no time code or flags
    TGopTimeCode TimeCode;
    bool TimeCodeFollows = true;  // it is the previous GOP header's time code plus the pictures between
    bool Closed = false;
    bool BrokenLink = false;
};

// A GOP header whose time code does not follow the one before.
struct TTimeCodeJump {
    int64_t Gop = 0;  // index in the GOP list
    TGopTimeCode Expected;
    TGopTimeCode Found;
};

struct TStatisticsSummary {
    int64_t Pictures = 0;
    int64_t Gops = 0;
    // GOP lengths in pictures, over every GOP; the histogram maps a length to its number of GOPs.
    int32_t MinGopLength = 0;
    double MeanGopLength = 0;
    int32_t MaxGopLength = 0;
    std::map<int32_t, int64_t> GopLengths;
    // Bits of the whole seconds (a last second cut short by the end of the stream is left out unless it
    // is the only one); the mean is every picture's bits over the whole display time.
    int64_t MinSecondBits = 0;
    double MeanBitRate = 0;
    int64_t MaxSecondBits = 0;
    double PeakGopBitRate = 0;
    int64_t PeakGop = -1;
    // The first sequence header's values: bit_rate in bit/s, vbv_buffer_size in bits.
    bool SequenceSeen = false;
    bool Mpeg2 = false;
    int64_t SequenceBitRate = 0;
    int64_t VbvBufferSize = 0;
    TFrameRate FrameRate;  // the first valid one
    // Mean sizes in bytes of the I, P and B pictures, and how many there are.
    int64_t TypeCount[3] = {};
    double MeanTypeSize[3] = {};
    int64_t FirstCaptionPicture = -1;
    int64_t LastCaptionPicture = -1;
    std::vector<TTimeCodeJump> TimeCodeJumps;
    double Duration = 0;  // seconds shown
    int64_t PictureBytes = 0;
};

// The per-item lists a renderer writes.
struct TStatisticsLists {
    bool Pictures = false;
    bool Gops = false;
    bool Seconds = false;
};

struct TStreamStatistics {
    bool HasPictures = false;  // the per-picture list was asked for
    std::vector<TPictureStatistic> Pictures;
    std::vector<TGopStatistic> Gops;
    // Bits of each second of display time, from second 0.
    std::vector<int64_t> SecondBits;
    TStatisticsSummary Summary;
};

}  // namespace velmora
