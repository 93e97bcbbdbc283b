/*
 * Gives each test run a printed seed and random byte streams in which start code prefixes and
 * zeros are made frequent.
 */
#include "support/random_stream.h"

#include <cstdio>
#include <cstdlib>

namespace velmora::test {

uint32_t TestSeed() {
    const char* given = std::getenv("VELMORA_TEST_SEED");
    // If the variable holds no number, strtoul gives 0 and 0 is used as the seed.
    const uint32_t seed =
        given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("random seed %u\n", seed);
    return seed;
}

std::vector<uint8_t> RandomStream(std::mt19937& Random, size_t Size, bool Sparse) {
    std::vector<uint8_t> data;
    // Out of every 100 draws, 8 add 00 00 01, 4 add 00 00 00 00 01, 18 add a zero and 5 add a one.
    // Sparse draws from 3000 values, so these become rare and other bytes fall between 2 and 255.
    std::uniform_int_distribution<int> pick(0, Sparse ? 2999 : 99);
    while (data.size() < Size) {
        const int p = pick(Random);
        if (p < 8) {
            data.insert(data.end(), {0, 0, 1});
        } else if (p < 12) {
            data.insert(data.end(), {0, 0, 0, 0, 1});
        } else if (p < 30) {
            data.push_back(0);
        } else if (p < 35) {
            data.push_back(1);
        } else {
            data.push_back(static_cast<uint8_t>(Sparse ? 2 + Random() % 254 : Random()));
        }
    }
    // The last insert may overshoot Size, so the stream is cut back, which can leave a partial
    // prefix at the end.
    data.resize(Size);
    return data;
}

}  // namespace velmora::test
