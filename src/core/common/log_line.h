// What a log line carries besides its text: its kind and its colour, as the window's log shows them.
#pragma once

#include <cstdint>

namespace velmora {

struct TColour {
    uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const TColour&, const TColour&) = default;
};

namespace colour {
inline constexpr TColour DarkBlue{0, 0, 100};   // progress information
inline constexpr TColour DarkGreen{0, 100, 0};  // processing finished
inline constexpr TColour Blue{0, 0, 255};       // a tool succeeded
inline constexpr TColour Red{255, 0, 0};        // failures and aborts
inline constexpr TColour DarkRed{100, 0, 0};    // messages of the analyser
}  // namespace colour

namespace logkind {
inline constexpr int Information = 1;
inline constexpr int Error = 2;
}  // namespace logkind

}  // namespace velmora
