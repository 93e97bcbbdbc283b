// Finds the picture of a header-list entry and describes it for the preview.
#include "present/picture_facts.h"

#include "analysis/header_kinds.h"
#include "analysis/records.h"
#include "text/rounding.h"
#include "text/time_code.h"
#include "text/value_tables.h"

namespace velmora {
namespace {

// How far the search for the picture of an entry looks: an extended list may hold long runs of
// foreign entries, and a selection must not walk a whole film.
constexpr int64_t kPictureReach = 4096;

bool IsLevelHeader(int32_t Kind) {
    return Kind == kind::SequenceHeader || Kind == kind::GopHeader;
}

// The last entry of Kind before Index, or -1.
int64_t LastBefore(const THeaderList& Headers, int64_t Index, int32_t Kind) {
    for (int64_t i = Index - 1; i >= 0; --i) {
        if (Headers.Kind(i) == Kind) {
            return i;
        }
    }
    return -1;
}

}  // namespace

bool IsPictureEntry(const THeaderList& Headers, int64_t Index) {
    return Index >= 0 && Index < Headers.size() && Headers.Kind(Index) == kind::PictureHeader &&
           !Headers[Index].Data.empty();
}

std::optional<int64_t> PictureOfEntry(const THeaderList& Headers, int64_t Index) {
    if (Index < 0 || Index >= Headers.size()) {
        return std::nullopt;
    }
    if (IsPictureEntry(Headers, Index)) {
        return Index;
    }
    // Within a picture (no sequence or GOP header since its header) the entry is part of it.
    if (!IsLevelHeader(Headers.Kind(Index))) {
        for (int64_t i = Index - 1; i >= 0 && Index - i <= kPictureReach; --i) {
            if (IsPictureEntry(Headers, i)) {
                return i;
            }
            if (IsLevelHeader(Headers.Kind(i))) {
                break;
            }
        }
    }
    for (int64_t i = Index + 1; i < Headers.size() && i - Index <= kPictureReach; ++i) {
        if (IsPictureEntry(Headers, i)) {
            return i;
        }
    }
    return std::nullopt;
}

TPictureFacts PictureFactsAt(const THeaderList& Headers, int64_t Index) {
    const auto picture = Headers[Index].As<TPictureHeaderRecord>();
    TPictureFacts facts;
    facts.Index = Index;
    facts.TypeCaption = PictureTypeCaption(static_cast<uint32_t>(picture.picture_coding_type));
    facts.DisplayIndex = picture.display_index;
    facts.TemporalReference = picture.temporal_reference;

    const int64_t gop = LastBefore(Headers, Index, kind::GopHeader);
    const int64_t sequence = LastBefore(Headers, Index, kind::SequenceHeader);
    if (gop < 0 || sequence < 0) {
        return facts;
    }
    // The rate as the summary's time codes count it.
    const double fps = static_cast<double>(
        RoundHalfEven(FrameRateValue(Headers[sequence].As<TSequenceHeaderRecord>().frame_rate_code)));
    if (fps <= 0) {
        return facts;
    }
    // The GOP's time code is that of its first picture in display order; temporal_reference counts
    // from there.
    const auto g = Headers[gop].As<TGopHeaderRecord>();
    const TTimeCode start{static_cast<uint8_t>(g.time_code_hours), static_cast<uint8_t>(g.time_code_minutes),
                          static_cast<uint8_t>(g.time_code_seconds),
                          static_cast<uint8_t>(g.time_code_pictures)};
    facts.TimeCode =
        TimeCodeToText(AddTimeCodes(start, FramesToTimeCode(picture.temporal_reference, fps), fps), fps);
    return facts;
}

}  // namespace velmora
