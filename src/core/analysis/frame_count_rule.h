// The frame-count rule of the pulldown decision: how the last three pictures' types and field flags turn
// a field count into the number of frames shown.
#pragma once

#include <array>
#include <cstdint>

namespace velmora {

// Oldest picture first: [0] two pictures back, [1] the one before, [2] the last.
struct TPictureHistory {
    std::array<int, 3> Types{};
    std::array<int, 3> TopFieldFirst{};
    std::array<int, 3> RepeatFirstField{};
};

// Frames shown for FieldCount fields: half of them, with the last field rounded as the history says.
int64_t DisplayedFramesFor(const TPictureHistory& History, int64_t FieldCount);

}  // namespace velmora
