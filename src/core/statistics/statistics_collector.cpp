#include "statistics/statistics_collector.h"

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

// Index of an I, P or B picture in the per-type sums; -1 for the other types.
int TypeSlot(int32_t CodingType) {
    // Coding types 1, 2 and 3 map to slots 0, 1 and 2; type 0 and types 4 to 7 are left out of the
    // per-type sums.
    return CodingType >= 1 && CodingType <= 3 ? CodingType - 1 : -1;
}

bool IsFieldPicture(const TPictureEvent& Event) {
    // Structure 3 is a frame picture; 1 and 2 are the top and bottom fields, which only exist with
    // a coding extension.
    return Event.CodingExtension && (Event.PictureStructure == 1 || Event.PictureStructure == 2);
}

// A frame picture shows 2 fields, 3 with repeat_first_field; a field picture 1; an MPEG-1 picture 2.
int32_t FieldsShown(const TPictureEvent& Event) {
    if (!Event.CodingExtension) {
        return 2;
    }
    if (IsFieldPicture(Event)) {
        return 1;
    }
    // A frame picture with repeat_first_field shows 3 fields, so two of them give the 5 fields of
    // 3:2 pulldown.
    return Event.RepeatFirstField ? 3 : 2;
}

}  // namespace

TStatisticsCollector::TStatisticsCollector(bool KeepPictures) {
    FStatistics.HasPictures = KeepPictures;
}

void TStatisticsCollector::OnSequenceHeader(const TSequenceHeaderEvent& Event) {
    // FRunStart is cleared by each picture, so it keeps the first of several sequence headers
    // between two pictures.
    if (FRunStart < 0) {
        FRunStart = Event.Position;
    }
    TStatisticsSummary& s = FStatistics.Summary;
    // Only the first sequence header fills the summary's rate values: for example, a
    // bit_rate_value of 15000 gives 6,000,000 bit/s.
    if (++FSequenceHeaders == 1) {
        s.SequenceSeen = true;
        s.SequenceBitRate = int64_t{Event.BitRateValue} * 400;
        s.VbvBufferSize = int64_t{Event.VbvBufferSizeValue} * 16384;
    }
    // A forbidden or reserved frame_rate_code leaves the rate in force, as the summary keeps it.
    FSummaryRateOpen = false;
    if (const TFrameRate rate = ExactFrameRate(Event.FrameRateCode); rate.Valid()) {
        FFrameRateCode = Event.FrameRateCode;
        FClock.SetRate(rate);
        if (!s.FrameRate.Valid()) {
            s.FrameRate = rate;
            FSummaryRateOpen = true;
        }
    }
}

// FFirstExtensionPending keeps this to one extension, the one after the first header; a second
// extension under that header only updates the clock.
void TStatisticsCollector::OnSequenceExtension(const TSequenceExtensionEvent& Event) {
    TStatisticsSummary& s = FStatistics.Summary;
    if (FSequenceHeaders == 1 && FFirstExtensionPending) {
        FFirstExtensionPending = false;
        s.Mpeg2 = true;
        // bit_rate_extension holds the 12 bits above the 18 bits of bit_rate_value, so it is
        // scaled by 2^18; the VBV extension sits above 10 bits.
        s.SequenceBitRate += int64_t{Event.BitRateExtension} * 400 * (int64_t{1} << 18);
        s.VbvBufferSize += int64_t{Event.VbvBufferSizeExtension} * 16384 * (int64_t{1} << 10);
    }
    // FFrameRateCode is the last valid code; while it is still 0, the rate is invalid and the
    // clock is left as it was.
    const TFrameRate rate =
        ExactFrameRate(FFrameRateCode, Event.FrameRateExtensionN, Event.FrameRateExtensionD);
    if (rate.Valid()) {
        FClock.SetRate(rate);
        if (FSummaryRateOpen) {
            s.FrameRate = rate;
        }
    }
    FSummaryRateOpen = false;
}

void TStatisticsCollector::OnGopHeader(const TGopHeaderEvent& Event) {
    FGopHeaders = true;
    // A GOP that follows sequence headers starts at the first of them, so the headers count in its
    // size.
    const int64_t start = FRunStart >= 0 ? FRunStart : Event.Position;
    CloseGop(start);
    OpenGop(start);
    FGop.HasHeader = true;
    FGop.TimeCode = {Event.Hours, Event.Minutes, Event.Seconds, Event.Pictures, Event.DropFrame};
    FGop.Closed = Event.ClosedGop;
    FGop.BrokenLink = Event.BrokenLink;
    const double rate = FClock.Rate().Value();
    // Both checks count from the last GOP header: 12 frame pictures give 24 units, so 12 frames
    // are added to its time code.
    if (FTimeCodeSeen && rate > 0) {
        // Counted as coded frames (a field pair is one), or, for time codes that count the frames of
        // soft pulldown, as frames shown.
        const TGopTimeCode coded =
            AddPictures(FLastTimeCode, (FFieldPictureUnits - FUnitsAtTimeCode) / 2, rate);
        const TGopTimeCode shown = AddPictures(FLastTimeCode, (FFieldsShown - FFieldsAtTimeCode) / 2, rate);
        FGop.TimeCodeFollows = FGop.TimeCode == coded || FGop.TimeCode == shown;
        if (!FGop.TimeCodeFollows) {
            // This GOP was not yet pushed, so Gops.size() is the index the new GOP will have.
            FStatistics.Summary.TimeCodeJumps.push_back(
                {static_cast<int64_t>(FStatistics.Gops.size()), coded, FGop.TimeCode});
        }
    }
    FTimeCodeSeen = true;
    FLastTimeCode = FGop.TimeCode;
    FUnitsAtTimeCode = FFieldPictureUnits;
    FFieldsAtTimeCode = FFieldsShown;
    // Temporal references count from 0 at each GOP, so the display index of a picture is the
    // frames before this header plus its temporal reference.
    FDisplayBase = FFieldPictureUnits / 2;
}

void TStatisticsCollector::OnPicture(const TPictureEvent& Event) {
    const bool field = IsFieldPicture(Event);
    const bool secondField = field && FSecondFieldNext;
    // The picture after a first field is its second field, and the picture after that starts a new
    // pair.
    FSecondFieldNext = field && !secondField;
    // Without GOP headers (so far) an I picture starts a GOP, unless it is the second field of a frame.
    if (!FGopOpen || (!FGopHeaders && Event.CodingType == 1 && !secondField)) {
        const int64_t start = FRunStart >= 0 ? FRunStart : Event.Position;
        CloseGop(start);
        OpenGop(start);
    }
    FRunStart = -1;

    const int32_t fields = FieldsShown(Event);
    FPictureOpen = true;
    FPictureOffset = Event.Position;
    FForeignBytes = 0;
    // The second is read before the clock advances, so a picture belongs to the second in which it
    // starts; it is -1 while no rate is known.
    FPictureSecond = FClock.Rate().Valid() ? FClock.WholeSeconds() : -1;
    FClock.Advance(fields);
    FFieldsShown += fields;
    FPicture = {};
    // The stored fields are bit-fields: the offset keeps its low 48 bits, and MPEG-1 pictures take
    // structure 3 as frames.
    FPicture.Offset = static_cast<uint64_t>(Event.Position) & ((uint64_t{1} << 48) - 1);
    FPicture.CodingType = static_cast<uint64_t>(Event.CodingType) & 7;
    FPicture.Structure = Event.CodingExtension ? static_cast<uint64_t>(Event.PictureStructure) & 3 : 3;
    FPicture.TopFieldFirst = Event.CodingExtension && Event.TopFieldFirst;
    FPicture.RepeatFirstField = Event.CodingExtension && Event.RepeatFirstField;
    FPicture.ProgressiveFrame = !Event.CodingExtension || Event.ProgressiveFrame;
    FPicture.FieldsShown = static_cast<uint64_t>(fields);
    FPicture.DisplayIndex = static_cast<int32_t>(FDisplayBase + Event.TemporalReference);
    // The caption flag from the GOP's user data goes to the first picture after it.
    if (FCaptionsPending) {
        FCaptionsPending = false;
        FPicture.Captions = 1;
        TStatisticsSummary& s = FStatistics.Summary;
        if (s.FirstCaptionPicture < 0) {
            s.FirstCaptionPicture = FPictureCount;
        }
        s.LastCaptionPicture = FPictureCount;
    }
    ++FPictureCount;
    FFieldPictureUnits += field ? 1 : 2;

    ++FGop.Pictures;
    FGop.Fields += fields;
    if (Event.CodingType == 1) {
        ++FGop.IPictures;
    } else if (Event.CodingType == 2) {
        ++FGop.PPictures;
    } else if (Event.CodingType == 3) {
        ++FGop.BPictures;
    }
}

void TStatisticsCollector::OnPictureEnd(int64_t Position) {
    if (FPictureOpen) {
        ClosePicture(Position);
    }
}

void TStatisticsCollector::OnForeignBlock(const TDataBlock& Block) {
    if (FPictureOpen) {
        // Foreign blocks inside a picture's stretch are taken out of its size when it closes.
        FForeignBytes += Block.Length;
    }
}

void TStatisticsCollector::OnCaptionData(int64_t) {
    FCaptionsPending = true;
}

// A sequence end code lies between pictures: its GOP's size holds it, and nothing else counts it.
void TStatisticsCollector::OnSequenceEnd(int64_t) {}

void TStatisticsCollector::OnEndOfFile(int64_t FileSize) {
    if (FPictureOpen) {
        ClosePicture(FileSize);
    }
    CloseGop(FileSize);
    Finish();
}

int64_t TStatisticsCollector::CompleteSeconds() const {
    const int64_t listed = static_cast<int64_t>(FStatistics.SecondBits.size());
    if (FFinished) {
        return listed;
    }
    // Later pictures fall in the second of the open picture or after it (none without a rate).
    return std::clamp<int64_t>(FPictureOpen ? FPictureSecond : FClock.WholeSeconds(), 0, listed);
}

void TStatisticsCollector::OpenGop(int64_t Offset) {
    FGopOpen = true;
    FGop = {};
    FGop.Offset = Offset;
    FGop.FirstPicture = FPictureCount;
    FGopStartSeconds = FClock.Seconds();
}

void TStatisticsCollector::CloseGop(int64_t End) {
    if (!FGopOpen) {
        return;
    }
    FGopOpen = false;
    // The duration is the clock time shown since OpenGop; a GOP with no time gets a bit rate of 0.
    FGop.Size = std::max<int64_t>(End - FGop.Offset, 0);
    FGop.Duration = FClock.Seconds() - FGopStartSeconds;
    FGop.BitRate = FGop.Duration > 0 ? 8.0 * static_cast<double>(FGop.Size) / FGop.Duration : 0.0;
    FStatistics.Gops.push_back(FGop);
}

void TStatisticsCollector::ClosePicture(int64_t End) {
    FPictureOpen = false;
    // The size is clamped to 0, and the stored copy saturates at the uint32 maximum while the sums
    // keep the full size.
    const int64_t size = std::max<int64_t>(End - FPictureOffset - FForeignBytes, 0);
    FPicture.Size = static_cast<uint32_t>(std::min<int64_t>(size, std::numeric_limits<uint32_t>::max()));
    TStatisticsSummary& s = FStatistics.Summary;
    s.PictureBytes += size;
    if (const int slot = TypeSlot(static_cast<int32_t>(FPicture.CodingType)); slot >= 0) {
        ++s.TypeCount[slot];
        FTypeBytes[slot] += size;
    }
    if (FPictureSecond >= 0) {
        std::vector<int64_t>& seconds = FStatistics.SecondBits;
        // Seconds with no picture start stay 0 when the list grows past them.
        if (static_cast<int64_t>(seconds.size()) <= FPictureSecond) {
            seconds.resize(static_cast<size_t>(FPictureSecond) + 1, 0);
        }
        seconds[static_cast<size_t>(FPictureSecond)] += 8 * size;
    }
    if (FStatistics.HasPictures) {
        FStatistics.Pictures.push_back(FPicture);
    }
}

void TStatisticsCollector::Finish() {
    FFinished = true;
    TStatisticsSummary& s = FStatistics.Summary;
    s.Pictures = FPictureCount;
    s.Gops = static_cast<int64_t>(FStatistics.Gops.size());
    s.Duration = FClock.Seconds();
    int64_t pictures = 0;
    for (size_t i = 0; i < FStatistics.Gops.size(); ++i) {
        const TGopStatistic& gop = FStatistics.Gops[i];
        ++s.GopLengths[gop.Pictures];
        pictures += gop.Pictures;
        // The first GOP always sets the peak; a later GOP replaces it only with a strictly higher
        // rate.
        if (s.PeakGop < 0 || gop.BitRate > s.PeakGopBitRate) {
            s.PeakGopBitRate = gop.BitRate;
            s.PeakGop = static_cast<int64_t>(i);
        }
    }
    if (!s.GopLengths.empty()) {
        // GopLengths is ordered by length, so its first and last keys are the shortest and longest
        // GOPs.
        s.MinGopLength = s.GopLengths.begin()->first;
        s.MaxGopLength = s.GopLengths.rbegin()->first;
        s.MeanGopLength = static_cast<double>(pictures) / static_cast<double>(s.Gops);
    }
    const std::vector<int64_t>& seconds = FStatistics.SecondBits;
    // A last second that the stream leaves unfinished would always be the minimum.
    size_t whole = std::min(seconds.size(), static_cast<size_t>(std::max<int64_t>(FClock.WholeSeconds(), 0)));
    if (whole == 0) {
        whole = seconds.size();
    }
    if (whole > 0) {
        const auto [low, high] =
            std::minmax_element(seconds.begin(), seconds.begin() + static_cast<ptrdiff_t>(whole));
        s.MinSecondBits = *low;
        s.MaxSecondBits = *high;
    }
    if (s.Duration > 0) {
        s.MeanBitRate = 8.0 * static_cast<double>(s.PictureBytes) / s.Duration;
    }
    for (int slot = 0; slot < 3; ++slot) {
        if (s.TypeCount[slot] > 0) {
            s.MeanTypeSize[slot] =
                static_cast<double>(FTypeBytes[slot]) / static_cast<double>(s.TypeCount[slot]);
        }
    }
}

}  // namespace velmora
