// Which user data after a GOP header carries line-21 caption data: the bytes the analyser's line-21
// switches are decided from, so that the statistics name the same pictures the summary's switches do.
#pragma once

#include <cstdint>

namespace velmora {

// Bytes holds the first Count (at most 10) bytes of a user data block, up to the next start code
// prefix: true when the line-21 rules of the user data parser would set or clear a switch from them
// (a 0xFF marker as 6th or 9th byte after a 5th byte that is neither 0x00 nor 0x80).
bool CarriesLine21Data(const uint8_t* Bytes, int32_t Count);

}  // namespace velmora
