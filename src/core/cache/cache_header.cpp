// The analysis cache header: the summary values of a scan at their fixed offsets.
#include "cache/cache_header.h"

#include <cmath>

#include "analysis/analysis_options.h"
#include "text/rounding.h"
#include "text/time_code.h"
#include "text/value_tables.h"

namespace velmora {

// The size gets a constant added, two xor-shift-multiply rounds and a final xor-shift; the
// last-write time is xored in only at the end, so for one size every change of the time changes
// the stamp.
uint64_t CacheStamp(uint64_t LastWriteTime, int64_t FileSize) {
    // A bijective 64-bit mix of the size (the finaliser of splitmix64), so no two sizes cancel out.
    uint64_t z = static_cast<uint64_t>(FileSize) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return LastWriteTime ^ z ^ (z >> 31);
}

cache::TCacheHeader BuildCacheHeader(const TStreamSummary& s, uint64_t LastWriteTime, bool Final) {
    using namespace cache;
    // Bytes start as zeros, so every gap between the fields stays zero, and so does the stamp
    // unless Final is set.
    TCacheHeader h;
    std::memcpy(h.Bytes.data(), kMagic.data(), kMagic.size());
    h.Put<TTimeCode>(offset::StartTimeCode, s.FStartTimeCode);
    // The rate is rounded half to even before it is stored and used for the duration: a rate value
    // of 29.97 would give 30.
    const int32_t fps =
        static_cast<int32_t>(RoundHalfEven(FrameRateValue(static_cast<uint32_t>(s.FFrameRateCode))));
    // A stream without a usable frame rate has no duration; the time helpers divide by the rate.
    const TTimeCode duration =
        fps > 0 ? FramesToTimeCode(static_cast<int32_t>(s.FDisplayedFrames), fps) : TTimeCode{};
    h.Put<TTimeCode>(offset::Duration, duration);
    h.Put<int32_t>(offset::MaxGopPictures, s.FMaxGopPictures);
    h.Put<int32_t>(offset::FrameRate, fps);
    h.Put<int32_t>(offset::AspectRatio, s.FAspectRatio);
    h.Put<uint8_t>(offset::PanScan, s.FPanScan ? 1 : 0);
    h.Put<uint8_t>(offset::VariableBitRate, s.FVariableBitRate ? 1 : 0);
    h.Put<int32_t>(offset::MpegVersion, s.FMpegVersion);
    h.Put<uint8_t>(offset::Line21Switch1, s.FLine21Switch1 ? 1 : 0);
    h.Put<uint8_t>(offset::Line21Switch2, s.FLine21Switch2 ? 1 : 0);
    h.Put<int32_t>(offset::FrameRateCode, s.FFrameRateCode);
    h.Put<int64_t>(offset::DisplayedFrames, s.FDisplayedFrames);
    h.Put<int32_t>(offset::Width, s.FWidth);
    h.Put<int32_t>(offset::Height, s.FHeight);
    h.Put<uint32_t>(offset::BitRate, s.FBitRate);
    // The 0.1 moves an exact half upwards, where FrameCount below rounds it to even: a count of
    // 2.5 stores 3 here and 2 there.
    h.Put<int32_t>(offset::PictureCount, static_cast<int32_t>(RoundHalfEven(s.FPictureCount + 0.1)));
    h.Put<int32_t>(offset::SequenceEndCount, s.FSequenceEndCount);
    h.Put<int32_t>(offset::MinBitRate, static_cast<int32_t>(s.FMinBitRate));
    h.Put<int32_t>(offset::MaxBitRate, static_cast<int32_t>(s.FMaxBitRate));
    h.Put<int32_t>(offset::BitRateSum, static_cast<int32_t>(s.FBitRateSum));
    h.Put<uint8_t>(offset::PullDown, s.FPullDown ? 1 : 0);
    // The size is kept only in whole reader-buffer units, truncated to 32 bits; two sizes within
    // one unit store the same value, and only the stamp tells them apart.
    h.Put<uint32_t>(offset::FileSizeBlocks, static_cast<uint32_t>(s.FFileSize / kReaderBufferSize));
    // A non-final header keeps the stamp zero, which both validity tests reject.
    if (Final) {
        h.Put<uint64_t>(offset::Stamp, CacheStamp(LastWriteTime, s.FFileSize));
    }
    h.Put<int32_t>(offset::FieldCount, static_cast<int32_t>(s.FFieldCount));
    h.Put<int32_t>(offset::FrameCount, static_cast<int32_t>(RoundHalfEven(s.FPictureCount)));
    return h;
}

// The stamp is compared first and is recomputed from File itself, so no header has to be built; a
// zero stamp ends the test before the magic or the size is read.
bool HeaderDescribes(const cache::TCacheHeader& Header, const TAnalysedFile& File) {
    using namespace cache;
    const uint64_t stamp = Header.Get<uint64_t>(offset::Stamp);
    return stamp != 0 && stamp == CacheStamp(File.LastWriteTime, File.Size) && Header.HasMagic() &&
           Header.Get<uint32_t>(offset::FileSizeBlocks) ==
               static_cast<uint32_t>(File.Size / kReaderBufferSize);
}

// Duration, FrameRate, FileSizeBlocks and Stamp are not read back. FDropFrame has no field at all,
// so the loader sets it from the GOP records.
void ApplyCacheHeader(TStreamSummary& s, const cache::TCacheHeader& h) {
    using namespace cache;
    s.FStartTimeCode = h.Get<TTimeCode>(offset::StartTimeCode);
    s.FMaxGopPictures = h.Get<int32_t>(offset::MaxGopPictures);
    s.FAspectRatio = h.Get<int32_t>(offset::AspectRatio);
    s.FPanScan = h.Get<uint8_t>(offset::PanScan) != 0;
    s.FVariableBitRate = h.Get<uint8_t>(offset::VariableBitRate) != 0;
    s.FMpegVersion = h.Get<int32_t>(offset::MpegVersion);
    s.FLine21Switch1 = h.Get<uint8_t>(offset::Line21Switch1) != 0;
    s.FLine21Switch2 = h.Get<uint8_t>(offset::Line21Switch2) != 0;
    s.FFrameRateCode = h.Get<int32_t>(offset::FrameRateCode);
    s.FDisplayedFrames = h.Get<int64_t>(offset::DisplayedFrames);
    s.FWidth = h.Get<int32_t>(offset::Width);
    s.FHeight = h.Get<int32_t>(offset::Height);
    s.FBitRate = h.Get<uint32_t>(offset::BitRate);
    // FPictureCount takes the PictureCount field, which was rounded with the extra 0.1, not the
    // FrameCount field.
    s.FPictureCount = h.Get<int32_t>(offset::PictureCount);
    s.FSequenceEndCount = h.Get<int32_t>(offset::SequenceEndCount);
    s.FMinBitRate = h.Get<int32_t>(offset::MinBitRate);
    s.FMaxBitRate = h.Get<int32_t>(offset::MaxBitRate);
    s.FBitRateSum = h.Get<int32_t>(offset::BitRateSum);
    s.FPullDown = h.Get<uint8_t>(offset::PullDown) != 0;
    s.FFieldCount = h.Get<int32_t>(offset::FieldCount);
    s.FFrameCount = h.Get<int32_t>(offset::FrameCount);
}

}  // namespace velmora
