/*
 * Reassembles PSI sections from transport stream packet payloads and parses the two tables needed
 * to find video. The PAT maps program numbers to PMT PIDs, and the PMT lists a program's streams
 * with their types and PIDs. TSectionAssembler keeps one section in progress in FBuffer. Feed
 * handles the pointer field of a unit-start packet and hands bytes to Append, which grows the
 * buffer to the section's length. A finished section reaches the handler only when its CRC checks.
 * The parsers accept only current long-form sections whose length field matches Size.
 */
#include "container/psi_sections.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmora {

namespace {

constexpr uint8_t kPatTableId = 0x00;
constexpr uint8_t kPmtTableId = 0x02;
constexpr uint8_t kStuffing = 0xFF;

// Builds, at compile time, the lookup table of a most-significant-bit-first CRC-32 with polynomial
// 0x04C11DB7.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// The whole section size is 3 header bytes plus the 12-bit section_length; a length field of 13
// gives 16 bytes.
int32_t SectionLength(const uint8_t* Section) {
    return 3 + (((Section[1] & 0x0F) << 8) | Section[2]);
}

// The common long-form header: syntax indicator set, current, length within Size, CRC right.
bool CurrentLongSection(const uint8_t* Section, int32_t Size, uint8_t TableId) {
    return Size >= 12 && Section[0] == TableId && (Section[1] & 0x80) != 0 && (Section[5] & 0x01) != 0 &&
           SectionLength(Section) == Size;
}

}  // namespace

// Starts at all ones with no final inversion. Run over a whole section including its trailing CRC,
// it gives 0 when the section is intact, which is the test Append uses.
uint32_t SectionCrc32(const uint8_t* Data, size_t Size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < Size; ++i) {
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ Data[i]) & 0xFF];
    }
    return crc;
}

void TSectionAssembler::Feed(const uint8_t* Payload, int32_t Size, bool UnitStart, bool Continuous,
                             const TSectionHandler& OnSection) {
    // A gap in the packet sequence drops the section in progress, because its missing bytes cannot
    // be recovered.
    if (!Continuous) {
        FActive = false;
    }
    int32_t at = 0;
    if (UnitStart) {
        // A unit-start payload begins with a pointer field. One pointing past the payload drops
        // the packet and any section in progress.
        if (Size < 1 || 1 + Payload[0] > Size) {
            FActive = false;
            return;
        }
        // The bytes before the pointed-to section end the one in progress.
        if (FActive) {
            Append(Payload + 1, Payload[0], OnSection);
        }
        at = 1 + Payload[0];
        // Stuffing right after the pointer means no section starts in this packet. FLength
        // restarts at 0 for a new section.
        FActive = at < Size && Payload[at] != kStuffing;
        FLength = 0;
    }
    while (FActive && at < Size) {
        at += Append(Payload + at, Size - at, OnSection);
        // Another section may follow the one just ended in the same packet.
        if (!FActive && UnitStart && at < Size && Payload[at] != kStuffing) {
            FActive = true;
            FLength = 0;
        }
    }
}

// Takes bytes of the section in progress; returns how many. Ends the section when it is whole.
int32_t TSectionAssembler::Append(const uint8_t* Data, int32_t Size, const TSectionHandler& OnSection) {
    int32_t used = 0;
    // The first three bytes carry the length, so they are collected first, across calls if a
    // packet boundary splits them.
    if (FLength < 3) {
        const int32_t n = std::min(3 - FLength, Size);
        std::memcpy(FBuffer.data() + FLength, Data, static_cast<size_t>(n));
        FLength += n;
        used = n;
        if (FLength < 3) {
            return used;
        }
    }
    const int32_t total = SectionLength(FBuffer.data());
    // The buffer only grows, so later sections reuse its room.
    if (FBuffer.size() < static_cast<size_t>(total)) {
        FBuffer.resize(static_cast<size_t>(total));
    }
    const int32_t n = std::min(total - FLength, Size - used);
    std::memcpy(FBuffer.data() + FLength, Data + used, static_cast<size_t>(n));
    FLength += n;
    used += n;
    // A section that fails its CRC is dropped without a message. Either way the assembler is idle
    // until the next section start.
    if (FLength == total) {
        FActive = false;
        FLength = 0;
        if (SectionCrc32(FBuffer.data(), static_cast<size_t>(total)) == 0) {
            OnSection(FBuffer.data(), total);
        }
    }
    return used;
}

bool ParsePat(const uint8_t* Section, int32_t Size, TPatSection& Pat) {
    if (!CurrentLongSection(Section, Size, kPatTableId)) {
        return false;
    }
    Pat.SectionNumber = Section[6];
    Pat.LastSectionNumber = Section[7];
    Pat.Programs.clear();
    // Program entries are 4 bytes each from offset 8 up to the 4-byte CRC. Program number 0 names
    // the network PID rather than a program, so it is left out.
    for (int32_t at = 8; at + 4 <= Size - 4; at += 4) {
        const uint16_t program = static_cast<uint16_t>((Section[at] << 8) | Section[at + 1]);
        const uint16_t pid = static_cast<uint16_t>(((Section[at + 2] & 0x1F) << 8) | Section[at + 3]);
        if (program != 0) {
            Pat.Programs.push_back({program, pid});
        }
    }
    return true;
}

bool ParsePmt(const uint8_t* Section, int32_t Size, TPmtSection& Pmt) {
    if (!CurrentLongSection(Section, Size, kPmtTableId)) {
        return false;
    }
    Pmt.ProgramNumber = static_cast<uint16_t>((Section[3] << 8) | Section[4]);
    Pmt.Streams.clear();
    const int32_t end = Size - 4;
    // Stream entries start after the fixed 12-byte header and program_info_length bytes of program
    // descriptors. Each entry is 5 bytes plus its own descriptor length, so one with 6 descriptor
    // bytes moves at by 11.
    int32_t at = 12 + (((Section[10] & 0x0F) << 8) | Section[11]);
    // An entry whose five fixed bytes would reach into the CRC is not read.
    while (at + 5 <= end) {
        const uint8_t type = Section[at];
        const uint16_t pid = static_cast<uint16_t>(((Section[at + 1] & 0x1F) << 8) | Section[at + 2]);
        const int32_t info = ((Section[at + 3] & 0x0F) << 8) | Section[at + 4];
        Pmt.Streams.push_back({type, pid});
        at += 5 + info;
    }
    return true;
}

}  // namespace velmora
