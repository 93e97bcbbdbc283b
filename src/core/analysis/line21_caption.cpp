/*
 * Decides from a user data block's first bytes whether line-21 switch rules apply.
 */
#include "analysis/line21_caption.h"

namespace velmora {

bool CarriesLine21Data(const uint8_t* Bytes, int32_t Count) {
    if (Count < 6 || Bytes[4] == 0x00 || Bytes[4] == 0x80) {
        return false;
    }
    return Bytes[5] == 0xFF || (Count >= 9 && Bytes[8] == 0xFF);
}

}  // namespace velmora
