// Exact frame rates and the display clock: the time of a picture as a fraction, so that 29.97 frames/s
// is 30000/1001 and a second boundary falls on the right picture after hours of video.
#pragma once

#include <cstdint>

namespace velmora {

// Frames per second as Numerator / Denominator; Numerator 0 for a forbidden or reserved code.
struct TFrameRate {
    int64_t Numerator = 0;
    int64_t Denominator = 1;
    bool Valid() const { return Numerator > 0; }
    double Value() const {
        return Valid() ? static_cast<double>(Numerator) / static_cast<double>(Denominator) : 0.0;
    }
    friend bool operator==(const TFrameRate&, const TFrameRate&) = default;
};

// frame_rate_code (1 to 8) times (frame_rate_extension_n + 1) / (frame_rate_extension_d + 1).
TFrameRate ExactFrameRate(uint32_t FrameRateCode, uint32_t ExtensionN = 0, uint32_t ExtensionD = 0);

// Display time advanced by fields shown: each field lasts 1 / (2 x rate) at the rate in force when it is
// shown. Exact while the rate stays; a change folds the time so far into a reduced fraction.
class TDisplayClock {
  public:
    // Fields advanced while no valid rate has been set take no time.
    void SetRate(const TFrameRate& Rate);
    const TFrameRate& Rate() const { return FRate; }
    void Advance(int64_t Fields) { FFields += Fields; }
    // The whole seconds shown so far: floor of the time.
    int64_t WholeSeconds() const;
    double Seconds() const;

  private:
    TFrameRate FRate;
    // The time before the current rate took over, as a reduced fraction of a second.
    int64_t FBaseNumerator = 0;
    int64_t FBaseDenominator = 1;
    int64_t FFields = 0;  // fields shown at the current rate
};

}  // namespace velmora
