// Collects the bit-rate statistics from the picture events of a scan (or of a header list replayed).
#pragma once

#include <cstdint>

#include "analysis/picture_observer.h"
#include "statistics/frame_rate.h"
#include "statistics/stream_statistics.h"

namespace velmora {

// Picture sizes, GOPs and seconds as the events come. Without the per-picture list nothing is allocated
// per picture: the GOP list grows by 96 bytes per GOP and the second list by 8 bytes per second, some
// 0.7 MB per hour of video at two GOPs a second (twice that while a vector grows). The picture list
// adds 16 bytes per picture: 1.4 MB per hour at 25 frames/s.
class TStatisticsCollector final : public IPictureObserver {
  public:
    explicit TStatisticsCollector(bool KeepPictures);

    void OnSequenceHeader(const TSequenceHeaderEvent& Event) override;
    void OnSequenceExtension(const TSequenceExtensionEvent& Event) override;
    void OnGopHeader(const TGopHeaderEvent& Event) override;
    void OnPicture(const TPictureEvent& Event) override;
    void OnPictureEnd(int64_t Position) override;
    void OnForeignBlock(const TDataBlock& Block) override;
    void OnCaptionData(int64_t Position) override;
    void OnSequenceEnd(int64_t Position) override;
    void OnEndOfFile(int64_t FileSize) override;

    // While events still come the lists hold what is complete: the pictures whose stretch has ended,
    // the GOPs before the current one and CompleteSeconds() seconds. The summary is filled at the end.
    const TStreamStatistics& Statistics() const { return FStatistics; }
    int64_t CompleteSeconds() const;
    bool Finished() const { return FFinished; }
    TStreamStatistics Take() { return std::move(FStatistics); }

  private:
    void OpenGop(int64_t Offset);
    void CloseGop(int64_t End);
    void ClosePicture(int64_t End);
    void Finish();

    TStreamStatistics FStatistics;
    TDisplayClock FClock;
    bool FFinished = false;

    // Sequence level.
    uint32_t FFrameRateCode = 0;
    int64_t FSequenceHeaders = 0;
    bool FFirstExtensionPending = true;
    // The summary's rate came from the last sequence header: its extension completes it.
    bool FSummaryRateOpen = false;
    // The first sequence header after the last picture: where a GOP starting here begins.
    int64_t FRunStart = -1;
    bool FGopHeaders = false;  // once one is seen, GOP headers alone start GOPs

    // The picture whose stretch is open.
    bool FPictureOpen = false;
    TPictureStatistic FPicture{};
    int64_t FPictureOffset = 0;
    int64_t FPictureSecond = -1;
    int64_t FForeignBytes = 0;
    bool FSecondFieldNext = false;  // a first field was the last picture
    bool FCaptionsPending = false;
    int64_t FPictureCount = 0;
    int64_t FFieldPictureUnits = 0;  // a frame picture counts 2, a field picture 1
    int64_t FDisplayBase = 0;        // frames before the current GOP header

    // The GOP being filled.
    bool FGopOpen = false;
    TGopStatistic FGop;
    double FGopStartSeconds = 0;
    // The last GOP header's time code and the pictures (as units) and fields since it.
    bool FTimeCodeSeen = false;
    TGopTimeCode FLastTimeCode;
    int64_t FUnitsAtTimeCode = 0;
    int64_t FFieldsAtTimeCode = 0;
    int64_t FFieldsShown = 0;

    int64_t FTypeBytes[3] = {};
};

}  // namespace velmora
