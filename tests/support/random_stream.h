// Random bytes for the readers' round trips, and the seed that lets a failure be replayed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace velmora::test {

// A fresh seed each run, printed so that a failure can be replayed with VELMORA_TEST_SEED=N.
uint32_t TestSeed();

// Random bytes rich in zeros, 00 00 01 prefixes and runs of zeros, so that prefixes land on every
// possible place relative to block and buffer edges. Sparse streams have long stretches without any
// zero byte, as coded slice data has.
std::vector<uint8_t> RandomStream(std::mt19937& Random, size_t Size, bool Sparse = false);

}  // namespace velmora::test
