// GOP time codes as the tools address and edit them: parsed from text, ordered, and stepped by frames.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// The time_code of a GOP header: hours, minutes, seconds and pictures, with its drop_frame_flag.
struct TGopTimeCode {
    int32_t Hours = 0;
    int32_t Minutes = 0;
    int32_t Seconds = 0;
    int32_t Pictures = 0;
    bool DropFrame = false;

    // Ordered by time alone; the drop-frame flag only says how frames are numbered.
    std::strong_ordering operator<=>(const TGopTimeCode& Other) const;
    bool operator==(const TGopTimeCode& Other) const { return (*this <=> Other) == 0; }
};

// "HH:MM:SS:FF" (the last separator may also be ';' or '.'), each field in the range a GOP header can
// code (hours below 24, minutes and seconds below 60, pictures below 60); nothing for any other text.
std::optional<TGopTimeCode> ParseGopTimeCode(const std::string& Text);

// "HH:MM:SS:FF", with ';' before the pictures of a drop-frame time code.
std::string GopTimeCodeText(const TGopTimeCode& TC);

// TC moved on by Count pictures at Rate frames per second (rounded up to whole frames: 30 for 29.97),
// skipping the picture numbers that a drop-frame time code leaves out. Hours wrap at 24.
TGopTimeCode AddPictures(const TGopTimeCode& TC, int64_t Count, double Rate);

}  // namespace velmora
