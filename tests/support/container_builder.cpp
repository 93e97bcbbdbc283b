/*
 * Builds MPEG program and transport stream bytes for container tests. It covers PES packets, pack
 * and system headers, 188-byte transport packets, PAT and PMT sections with their CRC, and
 * 192-byte prefixed packets. Each function returns a new byte vector, and operator+ joins them.
 * TsPackets cuts a unit into packets and advances a continuity counter held by the caller, one per
 * PID. The two random builders wrap a video elementary stream in packets of sizes drawn from the
 * caller's generator. The transport one can also damage packets while recording the video bytes a
 * reader should still recover.
 */
#include "support/container_builder.h"

#include <algorithm>
#include <stdexcept>

#include "container/psi_sections.h"

namespace velmora::test {

namespace {

// A time stamp of 33 bits in 5 bytes with the given 4-bit prefix and marker bits.
void PutTimestamp(TBytes& Out, uint8_t Prefix, uint64_t Value) {
    // Bits 32 to 30 sit under the prefix, then two groups of 15 bits, each group closed by a
    // marker 1. For 9000 with prefix 2 the bytes are 0x21, 0x00, 0x01, 0x46, 0x51.
    Out.push_back(static_cast<uint8_t>((Prefix << 4) | ((Value >> 29) & 0x0E) | 1));
    Out.push_back(static_cast<uint8_t>(Value >> 22));
    Out.push_back(static_cast<uint8_t>(((Value >> 14) & 0xFE) | 1));
    Out.push_back(static_cast<uint8_t>(Value >> 7));
    Out.push_back(static_cast<uint8_t>(((Value << 1) & 0xFE) | 1));
}

}  // namespace

// A is taken by value, so appending B leaves the caller's vectors unchanged.
TBytes operator+(TBytes A, const TBytes& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

TBytes PesPacket(uint8_t StreamId, const TBytes& Payload, const TPesOptions& Options) {
    TBytes header;
    // MPEG-1 puts stuffing before the optional fields and writes 0x0F when there is no time stamp.
    // MPEG-2 puts stuffing after them, inside the header data length.
    if (Options.Mpeg1) {
        header.insert(header.end(), static_cast<size_t>(Options.Stuffing), 0xFF);
        if (Options.StdBuffer) {
            header.push_back(0x60);  // '01', scale 1, size high bits
            header.push_back(0x2E);
        }
        // Time stamps are always PTS 9000 and DTS 5400. Prefixes 3 and 1 mark a PTS followed by a
        // DTS, and 2 marks a PTS alone.
        if (Options.Pts && Options.Dts) {
            PutTimestamp(header, 0x3, 9000);
            PutTimestamp(header, 0x1, 5400);
        } else if (Options.Pts) {
            PutTimestamp(header, 0x2, 9000);
        } else {
            header.push_back(0x0F);
        }
    } else {
        TBytes data;
        uint8_t flags = 0;
        // A DTS without a PTS leaves flags 0 and writes no time stamp here.
        if (Options.Pts && Options.Dts) {
            flags = 0xC0;
            PutTimestamp(data, 0x3, 9000);
            PutTimestamp(data, 0x1, 5400);
        } else if (Options.Pts) {
            flags = 0x80;
            PutTimestamp(data, 0x2, 9000);
        }
        data.insert(data.end(), static_cast<size_t>(Options.Stuffing), 0xFF);
        // With a PTS only and no stuffing, data is 5 bytes and the header is 81 80 05 plus those
        // bytes, 8 in all.
        header = {0x81, flags, static_cast<uint8_t>(data.size())};  // '10', original_or_copy
        header.insert(header.end(), data.begin(), data.end());
    }
    // The length counts the bytes after the length field itself, and 0 marks an unbounded packet.
    // A 100-byte payload behind an 8-byte header gives 108, and 114 bytes in the packet.
    const size_t length = Options.Unbounded ? 0 : header.size() + Payload.size();
    if (length > 0xFFFF) {
        throw std::invalid_argument("PES packet too long");
    }
    TBytes out = {0, 0, 1, StreamId, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    return out + header + Payload;
}

TBytes PackHeader(int MpegVersion, int Stuffing) {
    // Stuffing is not used for MPEG-1 packs, which are always these 12 bytes.
    if (MpegVersion == 1) {
        // '0010', SCR 0 with markers, mux rate 2520 with markers.
        return {0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x13, 0xB1};
    }
    // '01', SCR 0 and extension 0 with markers, mux rate 25200, reserved, stuffing length.
    TBytes out = {0,    0,    1,    0xBA, 0x44, 0x00, 0x04,
                  0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, static_cast<uint8_t>(0xF8 | Stuffing)};
    // The stuffing count sits in the low three bits of the last byte, so only 0 to 7 leave the
    // higher bits as written. The random builder draws within that range.
    out.insert(out.end(), static_cast<size_t>(Stuffing), 0xFF);
    return out;
}

TBytes SystemHeader(const std::vector<uint8_t>& StreamIds) {
    // Six fixed bytes come first, then three per stream id. The length counts the body only, so
    // two ids give 12 and 18 bytes in all.
    TBytes body = {0x80, 0x01, 0x01, 0x04, 0xE1, 0xFF};  // rate bound, audio bound 1, video bound 1
    for (const uint8_t id : StreamIds) {
        body.insert(body.end(), {id, 0xE0, 0xE8});
    }
    TBytes out = {0, 0, 1, 0xBB, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    return out + body;
}

TBytes TsPacket(uint16_t Pid, uint8_t Continuity, bool UnitStart, const TBytes& Payload, int AdaptationLength,
                uint8_t Scrambling) {
    // With no adaptation length given, a short payload gets an adaptation field sized to reach 188
    // bytes. For example, 100 payload bytes give a length of 83: a flags byte and 82 bytes of
    // 0xFF.
    if (AdaptationLength < 0 && Payload.size() < 184) {
        AdaptationLength = static_cast<int>(183 - Payload.size());
    }
    const bool adaptation = AdaptationLength >= 0;
    const size_t room = adaptation ? 183 - static_cast<size_t>(AdaptationLength) : 184;
    // The adaptation field's own length byte is why 183, not 184, bytes remain for the payload.
    if (Payload.size() != room) {
        throw std::invalid_argument("TS payload does not fill the packet");
    }
    // 0x20 marks an adaptation field and 0x10 a payload, so an empty payload with length 183
    // yields an adaptation-only packet.
    const uint8_t control = (adaptation ? 0x20 : 0) | (Payload.empty() ? 0 : 0x10);
    TBytes out = {0x47, static_cast<uint8_t>((UnitStart ? 0x40 : 0) | (Pid >> 8)), static_cast<uint8_t>(Pid),
                  static_cast<uint8_t>((Scrambling << 6) | control | (Continuity & 0x0F))};
    if (adaptation) {
        out.push_back(static_cast<uint8_t>(AdaptationLength));
        // A length of 0 writes only the length byte and leaves 183 payload bytes.
        if (AdaptationLength > 0) {
            out.push_back(0x00);  // no flags
            out.insert(out.end(), static_cast<size_t>(AdaptationLength - 1), 0xFF);
        }
    }
    return out + Payload;
}

// Only the first packet is marked as a unit start, and Continuity advances once per packet,
// wrapping after 15. TsPacket pads the last short piece, and an empty unit yields no packets.
TBytes TsPackets(uint16_t Pid, uint8_t& Continuity, const TBytes& Unit) {
    TBytes out;
    for (size_t at = 0; at < Unit.size(); at += 184) {
        const size_t n = std::min<size_t>(184, Unit.size() - at);
        out = out + TsPacket(Pid, Continuity, at == 0, TBytes(Unit.begin() + at, Unit.begin() + at + n));
        Continuity = (Continuity + 1) & 0x0F;
    }
    return out;
}

TBytes PsiSection(uint8_t TableId, uint16_t Extension, const TBytes& Body) {
    // section_length counts the five bytes from the extension to last_section_number, plus the
    // body and the 4-byte CRC.
    const size_t length = 5 + Body.size() + 4;
    // 0xB0 sets the syntax indicator and reserved bits above the length's high bits. 0xC1 gives
    // reserved bits, version 0 and current_next 1, and both section numbers are 0.
    TBytes out = {TableId,
                  static_cast<uint8_t>(0xB0 | (length >> 8)),
                  static_cast<uint8_t>(length),
                  static_cast<uint8_t>(Extension >> 8),
                  static_cast<uint8_t>(Extension),
                  0xC1,
                  0x00,
                  0x00};
    out = out + Body;
    // The CRC covers everything from the table id through the body and is appended most
    // significant byte first.
    const uint32_t crc = SectionCrc32(out.data(), out.size());
    return out + TBytes{static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                        static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
}

// Table id 0 with transport stream id 1, and each program adds 4 bytes. One program gives a
// section length of 13 and 16 bytes in all.
TBytes PatSection(const std::vector<std::pair<uint16_t, uint16_t>>& Programs) {
    TBytes body;
    for (const auto& [program, pid] : Programs) {
        body.insert(body.end(), {static_cast<uint8_t>(program >> 8), static_cast<uint8_t>(program),
                                 static_cast<uint8_t>(0xE0 | (pid >> 8)), static_cast<uint8_t>(pid)});
    }
    return PsiSection(0x00, 1, body);
}

// Table id 2, with the program number as the extension. program_info_length is 0, and each stream
// adds 5 bytes: type, PID and an empty descriptor loop.
TBytes PmtSection(uint16_t Program, uint16_t PcrPid,
                  const std::vector<std::pair<uint8_t, uint16_t>>& Streams) {
    TBytes body = {static_cast<uint8_t>(0xE0 | (PcrPid >> 8)), static_cast<uint8_t>(PcrPid), 0xF0, 0x00};
    for (const auto& [type, pid] : Streams) {
        body.insert(body.end(),
                    {type, static_cast<uint8_t>(0xE0 | (pid >> 8)), static_cast<uint8_t>(pid), 0xF0, 0x00});
    }
    return PsiSection(0x02, Program, body);
}

// A pointer field of 0 makes the section start in the byte right after it.
TBytes WithPointerField(const TBytes& Section) {
    return TBytes{0x00} + Section;
}

// Puts four bytes before each 188-byte packet: zeros, then the packet index in one byte, which
// wraps after 256 packets. A trailing partial packet is dropped.
TBytes WithTimestampPrefixes(const TBytes& Packets) {
    TBytes out;
    for (size_t at = 0; at + 188 <= Packets.size(); at += 188) {
        out.insert(out.end(), {0x00, 0x00, 0x00, static_cast<uint8_t>(at / 188)});
        out.insert(out.end(), Packets.begin() + at, Packets.begin() + at + 188);
    }
    return out;
}

namespace {

// Packets that must follow garbage before more may come: the sync byte found after it is believed
// once the two packets after it have theirs.
constexpr int kSyncPackets = 3;

int Pick(std::mt19937& Random, int Low, int High) {
    return std::uniform_int_distribution<int>(Low, High)(Random);
}

void Append(TBytes& Out, const TBytes& More) {
    Out.insert(Out.end(), More.begin(), More.end());
}

}  // namespace

// Video bytes appear in order and unchanged, split between video PES packets. Each video PES is
// followed by an audio PES of 1 to 500 bytes of 0x55 and, one time in three, by a pack header with
// 0 to 7 stuffing bytes. An empty Video gives the opening pack header alone.
TBytes RandomProgramStream(const TBytes& Video, std::mt19937& Random) {
    TBytes out = PackHeader(2);
    for (size_t at = 0; at < Video.size();) {
        // One draw per statement, so that a replay does not depend on the order of evaluation.
        const size_t size = std::min<size_t>(static_cast<size_t>(Pick(Random, 1, 3000)), Video.size() - at);
        const int stuffing = Pick(Random, 0, 30);
        const bool dts = Pick(Random, 0, 1) == 1;
        Append(out, PesPacket(0xE0, TBytes(Video.begin() + at, Video.begin() + at + size),
                              {.Stuffing = stuffing, .Dts = dts}));
        at += size;
        Append(out, PesPacket(0xC0, TBytes(static_cast<size_t>(Pick(Random, 1, 500)), 0x55)));
        if (Pick(Random, 0, 2) == 0) {
            Append(out, PackHeader(2, Pick(Random, 0, 7)));
        }
    }
    return out;
}

// The PAT and PMT come first, then the video as PES packets of 1 to 3000 bytes with random
// stuffing and a random choice of unbounded length. Each PES is cut into transport packets of 1 to
// 184 payload bytes, and each PID keeps its own continuity counter.
TBytes RandomTransportStream(const TBytes& Video, std::mt19937& Random, bool Damage, TBytes* Delivered) {
    enum TDamage { kNone, kLost, kTwice, kScrambled, kGarbage };
    uint8_t patCc = 0, pmtCc = 0, cc = 0, audioCc = 0;
    TBytes out = TsPackets(0, patCc, WithPointerField(PatSection({{1, kRandomPmtPid}})));
    Append(out, TsPackets(kRandomPmtPid, pmtCc,
                          WithPointerField(PmtSection(1, kRandomVideoPid,
                                                      {{0x02, kRandomVideoPid}, {0x03, kRandomAudioPid}}))));
    TBytes delivered;
    int packetsSinceGarbage = 0;
    for (size_t piece = 0; piece < Video.size();) {
        const size_t size =
            std::min<size_t>(static_cast<size_t>(Pick(Random, 1, 3000)), Video.size() - piece);
        const int stuffing = Pick(Random, 0, 30);
        const bool unbounded = Pick(Random, 0, 1) == 1;
        const TBytes pes = PesPacket(0xE0, TBytes(Video.begin() + piece, Video.begin() + piece + size),
                                     {.Stuffing = stuffing, .Unbounded = unbounded});
        // These are the bytes before the payload: the 6-byte prefix and length plus the PES
        // header.
        const size_t header = pes.size() - size;
        piece += size;
        bool dropRest = false;
        for (size_t at = 0; at < pes.size();) {
            const size_t n = std::min<size_t>(static_cast<size_t>(Pick(Random, 1, 184)), pes.size() - at);
            const int adaptation = n == 184 ? -1 : static_cast<int>(183 - n);
            if (Pick(Random, 0, 4) == 0) {
                Append(out, TsPacket(kRandomVideoPid, cc, false, {}, 183));  // adaptation only: no count
            }
            const TBytes packet = TsPacket(kRandomVideoPid, cc, at == 0,
                                           TBytes(pes.begin() + at, pes.begin() + at + n), adaptation);
            // Each kind of damage has a one-in-40 chance per packet. When Damage is false, pick is
            // -1, nothing is damaged, and Delivered equals Video.
            const int pick = Damage ? Pick(Random, 0, 39) : -1;
            // A lost packet holding header bytes would leave the payload's start unknown.
            const TDamage damage = pick == 0   ? (at >= header ? kLost : kNone)
                                   : pick == 1 ? kTwice
                                   : pick == 2 ? kScrambled
                                   : pick == 3 && packetsSinceGarbage > kSyncPackets ? kGarbage
                                                                                     : kNone;
            // Setting the top scrambling bit marks this packet scrambled. Because dropRest is set
            // before the check below, this packet and the rest of the current PES are left out of
            // Delivered.
            if (damage == kScrambled) {
                TBytes scrambled = packet;
                scrambled[3] |= 0x80;
                Append(out, scrambled);
                dropRest = true;
            } else if (damage != kLost) {
                Append(out, packet);
            }
            // The duplicate carries the same counter, and its bytes are recorded in Delivered only
            // once.
            if (damage == kTwice) {
                Append(out, packet);
            }
            ++packetsSinceGarbage;
            // Zero bytes after the packet break the 188-byte spacing. Garbage is chosen only once
            // more than kSyncPackets video packets have passed since the last garbage.
            if (damage == kGarbage) {
                out.insert(out.end(), static_cast<size_t>(Pick(Random, 1, 300)), 0x00);
                packetsSinceGarbage = 0;
            }
            // Only payload bytes are recorded, so a packet that straddles the header contributes
            // from header onward.
            if (damage != kLost && !dropRest && at + n > header) {
                const size_t from = std::max(at, header);
                delivered.insert(delivered.end(), pes.begin() + from, pes.begin() + at + n);
            }
            cc = (cc + 1) & 0x0F;
            at += n;
            // One time in four, an audio packet of 184 bytes of 0x55 follows on its own counter.
            if (Pick(Random, 0, 3) == 0) {
                Append(out, TsPacket(kRandomAudioPid, audioCc, false, TBytes(184, 0x55)));
                audioCc = (audioCc + 1) & 0x0F;
            }
        }
    }
    // Delivered is filled only when a pointer is given.
    if (Delivered != nullptr) {
        *Delivered = std::move(delivered);
    }
    return out;
}

}  // namespace velmora::test
