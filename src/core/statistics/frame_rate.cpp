/*
 * Computes exact MPEG frame rates as reduced fractions and keeps a display clock in rational
 * seconds. ExactFrameRate scales the rate chosen by frame_rate_code with the extension's n and d
 * factors. TDisplayClock keeps the time as a base plus a field count times d/(2n) at the current
 * rate. SetRate folds the fields counted so far into the base before switching, so the time stays
 * exact across rate changes.
 */
#include "statistics/frame_rate.h"

#include <array>
#include <numeric>

namespace velmora {

namespace {

struct TRateValue {
    int64_t Numerator;
    int64_t Denominator;
};

// Indexed by frame_rate_code; entry 0 only fills its slot.
constexpr std::array<TRateValue, 9> kRates = {{
    {0, 1},
    {24000, 1001},
    {24, 1},
    {25, 1},
    {30000, 1001},
    {30, 1},
    {50, 1},
    {60000, 1001},
    {60, 1},
}};

}  // namespace

TFrameRate ExactFrameRate(uint32_t FrameRateCode, uint32_t ExtensionN, uint32_t ExtensionD) {
    // Code 3 (25/1) with n = 1 and d = 0 gives 50/1. Code 0 and the reserved codes 9 and above
    // give a default rate.
    if (FrameRateCode == 0 || FrameRateCode >= kRates.size()) {
        return {};
    }
    const TRateValue& r = kRates[FrameRateCode];
    int64_t numerator = r.Numerator * (int64_t{ExtensionN % 4} + 1);
    int64_t denominator = r.Denominator * (int64_t{ExtensionD % 32} + 1);
    const int64_t common = std::gcd(numerator, denominator);
    return {numerator / common, denominator / common};
}

void TDisplayClock::SetRate(const TFrameRate& Rate) {
    if (Rate == FRate) {
        return;
    }
    // Fields counted without a valid rate are not added to the base.
    if (FRate.Valid() && FFields > 0) {
        // base + fields * d / (2 n), kept reduced: the denominators are products of a few rates.
        const __int128 numerator = static_cast<__int128>(FBaseNumerator) * 2 * FRate.Numerator +
                                   static_cast<__int128>(FFields) * FRate.Denominator * FBaseDenominator;
        const __int128 denominator = static_cast<__int128>(FBaseDenominator) * 2 * FRate.Numerator;
        __int128 a = numerator;
        __int128 b = denominator;
        // Euclid's gcd on 128-bit values. From base 0/1, 50 fields at 25/1 give 50/50, which
        // reduces to a base of 1/1.
        while (b != 0) {
            const __int128 t = a % b;
            a = b;
            b = t;
        }
        FBaseNumerator = static_cast<int64_t>(numerator / a);
        FBaseDenominator = static_cast<int64_t>(denominator / a);
    }
    FFields = 0;
    FRate = Rate;
}

int64_t TDisplayClock::WholeSeconds() const {
    if (!FRate.Valid()) {
        // Without a valid rate, only the base counts.
        return FBaseNumerator / FBaseDenominator;
    }
    const __int128 numerator = static_cast<__int128>(FBaseNumerator) * 2 * FRate.Numerator +
                               static_cast<__int128>(FFields) * FRate.Denominator * FBaseDenominator;
    const __int128 denominator = static_cast<__int128>(FBaseDenominator) * 2 * FRate.Numerator;
    // Truncating division, so 1.96 seconds gives 1.
    return static_cast<int64_t>(numerator / denominator);
}

double TDisplayClock::Seconds() const {
    const double base = static_cast<double>(FBaseNumerator) / static_cast<double>(FBaseDenominator);
    if (!FRate.Valid()) {
        return base;
    }
    return base + static_cast<double>(FFields) * static_cast<double>(FRate.Denominator) /
                      (2.0 * static_cast<double>(FRate.Numerator));
}

}  // namespace velmora
