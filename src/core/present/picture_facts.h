// The picture a header-list entry belongs to, and the facts about a picture that are shown beside
// its decoded image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/header_list.h"

namespace velmora {

struct TPictureFacts {
    int64_t Index = 0;         // list index of the picture header
    std::string TypeCaption;   // as the header tree captions it: "I - Frame"
    int32_t DisplayIndex = 0;  // the analyser's display order
    int32_t TemporalReference = 0;
    // The GOP's time code advanced by the temporal reference, as "HH:MM:SS.FF (25 fps)"; empty when
    // no GOP header or no usable frame rate comes before the picture.
    std::string TimeCode;
};

// True for a picture header entry (a foreign start code of the same value carries no record).
bool IsPictureEntry(const THeaderList& Headers, int64_t Index);

// The picture entry Index stands for: itself for a picture; for the entries that follow a picture
// header within it (extensions, user data, picture data, a sequence end, the file end) that picture;
// for a sequence or GOP header and what follows it, the next picture. Nothing when there is none
// within reach, or Index is outside the list.
std::optional<int64_t> PictureOfEntry(const THeaderList& Headers, int64_t Index);

// The facts about the picture entry at Index, which must be a picture entry.
TPictureFacts PictureFactsAt(const THeaderList& Headers, int64_t Index);

}  // namespace velmora
