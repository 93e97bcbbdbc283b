/*
 * Converts GOP time codes between text and fields and steps them by pictures. ParseGopTimeCode
 * checks the fixed layout and leaves each two-digit field to Field, and GopTimeCodeText writes
 * that layout back. AddPictures turns a label into a frame count since 00:00:00:00, adds modulo
 * one day, and turns the count back into a label that keeps the input's drop-frame flag.
 */
#include "tools/gop_time_code.h"

#include <charconv>
#include <cmath>
#include <tuple>

#include "text/time_code.h"

namespace velmora {

namespace {

// Reads exactly the two characters [from, to) as a number in [0, limit); any non-digit fails
// through from_chars, end != last or the sign check.
std::optional<int32_t> Field(const std::string& text, size_t from, size_t to, int32_t limit) {
    int32_t value = 0;
    const char* first = text.data() + from;
    const char* last = text.data() + to;
    if (to - from != 2) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || value < 0 || value >= limit) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::strong_ordering TGopTimeCode::operator<=>(const TGopTimeCode& Other) const {
    return std::tie(Hours, Minutes, Seconds, Pictures) <=>
           std::tie(Other.Hours, Other.Minutes, Other.Seconds, Other.Pictures);
}

std::optional<TGopTimeCode> ParseGopTimeCode(const std::string& Text) {
    if (Text.size() != 11 || Text[2] != ':' || Text[5] != ':' ||
        (Text[8] != ':' && Text[8] != ';' && Text[8] != '.')) {
        return std::nullopt;
    }
    const std::optional<int32_t> hours = Field(Text, 0, 2, 24);
    const std::optional<int32_t> minutes = Field(Text, 3, 5, 60);
    const std::optional<int32_t> seconds = Field(Text, 6, 8, 60);
    const std::optional<int32_t> pictures = Field(Text, 9, 11, 60);
    if (!hours || !minutes || !seconds || !pictures) {
        return std::nullopt;
    }
    return TGopTimeCode{*hours, *minutes, *seconds, *pictures, Text[8] == ';'};
}

std::string GopTimeCodeText(const TGopTimeCode& TC) {
    const auto two = [](int32_t value) { return ZeroPad(static_cast<uint32_t>(value), 2); };
    return two(TC.Hours) + ":" + two(TC.Minutes) + ":" + two(TC.Seconds) + (TC.DropFrame ? ";" : ":") +
           two(TC.Pictures);
}

TGopTimeCode AddPictures(const TGopTimeCode& TC, int64_t Count, double Rate) {
    // Rate is rounded up with 0.001 of slack, so 30.0 stays 30, 29.97 gives 30 and 59.94 gives 60.
    const int64_t base = Rate > 0 ? static_cast<int64_t>(std::ceil(Rate - 0.001)) : 0;
    if (base <= 0) {
        return TC;
    }
    // Drop-frame numbering leaves out the first 2 numbers (4 at 60 fps) of every minute but each tenth.
    const int64_t dropped = TC.DropFrame ? (base + 14) / 30 * 2 : 0;
    const int64_t perMinute = base * 60 - dropped;
    const int64_t perTenMinutes = perMinute * 10 + dropped;
    const int64_t perDay = perTenMinutes * 6 * 24;
    const int64_t minutes = int64_t{TC.Hours} * 60 + TC.Minutes;
    // Frame count of the label: with drop frame at 30, 00:01:00;02 gives 1800 + 2 - 2 * 1 = 1800,
    // one frame after 00:00:59;29.
    int64_t frame =
        minutes * base * 60 + int64_t{TC.Seconds} * base + TC.Pictures - dropped * (minutes - minutes / 10);
    // The double modulo keeps a negative Count within the day.
    frame = ((frame + Count) % perDay + perDay) % perDay;
    // Back to a label: put back the numbers left out before this frame.
    const int64_t tens = frame / perTenMinutes;
    const int64_t rest = frame % perTenMinutes;
    // Tracing frame 1800 at 30 with drop frame: tens 0 and rest 1800, so label = 1800 + 2 * (1798
    // / 1798) = 1802, which reads as 00:01:00;02.
    int64_t label = frame + dropped * 9 * tens;
    if (rest > dropped) {
        label += dropped * ((rest - dropped) / perMinute);
    }
    TGopTimeCode out = TC;
    out.Pictures = static_cast<int32_t>(label % base);
    out.Seconds = static_cast<int32_t>(label / base % 60);
    out.Minutes = static_cast<int32_t>(label / (base * 60) % 60);
    out.Hours = static_cast<int32_t>(label / (base * 3600) % 24);
    return out;
}

}  // namespace velmora
