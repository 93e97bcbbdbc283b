/*
 * Gives the letter I, P, B or D for coding types 1 to 4, and '?' otherwise.
 */
#include "statistics/stream_statistics.h"

namespace velmora {

char PictureTypeLetter(uint32_t CodingType) {
    constexpr char kLetters[] = {'?', 'I', 'P', 'B', 'D'};
    return CodingType < sizeof kLetters ? kLetters[CodingType] : '?';
}

}  // namespace velmora
