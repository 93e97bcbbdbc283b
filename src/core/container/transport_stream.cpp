/*
 * Finds the video PIDs of a transport stream from its program tables, and delivers one PID's PES
 * payload as a byte source. ListTransportVideo feeds PAT packets to one section assembler until
 * every PAT section is in. It then feeds each listed PMT PID to its own assembler until every
 * program has a map. TTransportStreamSource reads packets through a TTransportPacketReader:
 * TakeCommonPackets copies in-order payloads straight from the reader's buffer, and NextPayload
 * with TakePacket handles every other case. Both paths share the continuity counter and the state
 * of the PES packet in progress, and FPosition counts the elementary-stream bytes delivered.
 */
#include "container/transport_stream.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "container/psi_sections.h"

namespace velmora {

namespace {

constexpr uint16_t kPatPid = 0x0000;

// Continuity of the packets of one PID as the program tables are read: a repeated counter is a
// duplicate packet, a jump drops the section in progress.
struct TContinuity {
    bool Known = false;
    // Counter of the last packet of this PID that was taken.
    uint8_t Last = 0;
};

}  // namespace

std::vector<TTransportVideo> ListTransportVideo(int Fd, int64_t Offset, const std::string& FileName,
                                                int32_t PacketSize, int64_t Limit) {
    TTransportPacketReader reader(Fd, Offset, FileName, PacketSize);
    TSectionAssembler pat;
    std::map<uint16_t, TSectionAssembler> pmtAssemblers;
    std::map<uint16_t, TContinuity> continuity;
    std::vector<TPatEntry> programs;
    std::set<uint8_t> patSections;
    bool patDone = false;
    std::map<uint16_t, std::vector<TPmtStream>> pmts;  // by program number

    // Collects programs across PAT sections, keeping the first entry per program number. The table
    // is done once the count of distinct section numbers equals the latest section's
    // last_section_number plus 1, e.g. sections 0 and 1 with last number 1.
    const auto onPat = [&](const uint8_t* Section, int32_t Size) {
        TPatSection section;
        if (!ParsePat(Section, Size, section)) {
            return;
        }
        for (const TPatEntry& entry : section.Programs) {
            const bool known = std::any_of(programs.begin(), programs.end(), [&](const TPatEntry& e) {
                return e.ProgramNumber == entry.ProgramNumber;
            });
            if (!known) {
                programs.push_back(entry);
            }
        }
        patSections.insert(section.SectionNumber);
        patDone = patSections.size() == static_cast<size_t>(section.LastSectionNumber) + 1;
    };
    // Keeps the first map met for each program; later versions of it are ignored.
    const auto onPmt = [&](const uint8_t* Section, int32_t Size) {
        TPmtSection section;
        if (ParsePmt(Section, Size, section) && !pmts.contains(section.ProgramNumber)) {
            pmts[section.ProgramNumber] = section.Streams;
        }
    };

    TTransportPacket packet;
    // Stops before a packet whose file offset is at or past Limit.
    while (reader.Offset() < Limit && reader.Next(packet)) {
        // Packets with an error, scrambled or without payload hold no readable section bytes and
        // leave the counter as it was.
        if (packet.TransportError || packet.Scrambling != 0 || !packet.HasPayload()) {
            continue;
        }
        TContinuity& cc = continuity[packet.Pid];
        // Same counter as the last packet taken, with no discontinuity flagged, is a duplicate; it
        // is dropped so its section bytes are not appended twice.
        if (cc.Known && !packet.Discontinuity && packet.Continuity == cc.Last) {
            continue;
        }
        // A counter that is not the next value mod 16 is a gap, so the assembler drops the section
        // it was building.
        const bool continuous =
            !cc.Known || packet.Discontinuity || packet.Continuity == ((cc.Last + 1) & 0x0F);
        cc = {true, packet.Continuity};
        const uint8_t* payload = packet.Data + packet.PayloadBegin;
        const int32_t size = packet.PayloadEnd - packet.PayloadBegin;
        if (packet.Pid == kPatPid) {
            if (!patDone) {
                pat.Feed(payload, size, packet.UnitStart, continuous, onPat);
            }
        } else if (patDone && std::any_of(programs.begin(), programs.end(),
                                          [&](const TPatEntry& e) { return e.PmtPid == packet.Pid; })) {
            // PMT PIDs are fed only once the whole PAT is in, since only then is the set of map
            // PIDs complete; one assembler per PID keeps their sections apart.
            pmtAssemblers[packet.Pid].Feed(payload, size, packet.UnitStart, continuous, onPmt);
        }
        // Ends the scan once every PAT program has a map. An empty PAT (no program but program 0)
        // meets this at once, so the list comes out empty.
        if (patDone && pmts.size() >= programs.size() &&
            std::all_of(programs.begin(), programs.end(),
                        [&](const TPatEntry& e) { return pmts.contains(e.ProgramNumber); })) {
            break;
        }
    }

    // Walks programs in PAT order so the videos keep that order; a PID named by several programs
    // is listed once, under the first.
    std::vector<TTransportVideo> videos;
    for (const TPatEntry& program : programs) {
        const auto found = pmts.find(program.ProgramNumber);
        if (found == pmts.end()) {
            continue;
        }
        for (const TPmtStream& stream : found->second) {
            const bool video =
                stream.StreamType == kMpeg1VideoStreamType || stream.StreamType == kMpeg2VideoStreamType;
            const bool listed = std::any_of(videos.begin(), videos.end(),
                                            [&](const TTransportVideo& v) { return v.Pid == stream.Pid; });
            if (video && !listed) {
                videos.push_back({stream.Pid, stream.StreamType, program.ProgramNumber});
            }
        }
    }
    return videos;
}

TTransportStreamSource::TTransportStreamSource(int Fd, TRestartPoint From, std::string FileName,
                                               int32_t PacketSize, uint16_t Pid, TSourceLog Log)
    : FReader(Fd, From.FileOffset, std::move(FileName), PacketSize),
      FPid(Pid),
      FLog(std::move(Log)),
      FPosition(From.EsOffset) {}

void TTransportStreamSource::Message(const std::string& Text) const {
    if (FLog) {
        FLog(Text);
    }
}

// Alternates between the fast path, which may fill much of Count in one call, and NextPayload,
// which leaves one packet's payload in FPending; stops when Count is met or the file ends. Pending
// bytes advance FPosition here, while TakeCommonPackets advances it itself.
int64_t TTransportStreamSource::Read(uint8_t* Data, int64_t Count) {
    int64_t done = 0;
    while (done < Count) {
        if (FPendingSize == 0) {
            done += TakeCommonPackets(Data + done, Count - done);
            if (FPendingSize == 0 && (done == Count || !NextPayload())) {
                break;
            }
        }
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(FPendingSize, Count - done));
        std::memcpy(Data + done, FPending, static_cast<size_t>(n));
        FPending += n;
        FPendingSize -= n;
        done += n;
        FPosition += n;
    }
    return done;
}

// Same walk as Read without copying, so a skip still parses every packet and keeps the counter,
// PES state and restart points up to date.
int64_t TTransportStreamSource::Skip(int64_t Count) {
    int64_t done = 0;
    while (done < Count) {
        if (FPendingSize == 0) {
            done += TakeCommonPackets(nullptr, Count - done);
            if (FPendingSize == 0 && (done == Count || !NextPayload())) {
                break;
            }
        }
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(FPendingSize, Count - done));
        FPending += n;
        FPendingSize -= n;
        done += n;
        FPosition += n;
    }
    return done;
}

int64_t TTransportStreamSource::TakeCommonPackets(uint8_t* Data, int64_t Count) {
    // Only inside a PES packet whose header is read, with the counter known: then a packet in order
    // needs nothing but its payload taken.
    if (!FInPes || !FHeaderKnown || !FHaveContinuity || FScrambledRun != 0 || FEnded) {
        return 0;
    }
    int32_t packets = 0;
    // BufferedPackets first passes the packet handed out last, so the walk starts after it.
    const uint8_t* at = FReader.BufferedPackets(packets);
    const int32_t stride = FReader.PacketSize();
    at += stride - TTransportPacketReader::kPacketSize;  // the sync byte
    const uint8_t pidHigh = static_cast<uint8_t>(FPid >> 8);
    const uint8_t pidLow = static_cast<uint8_t>(FPid);
    int64_t done = 0;
    int32_t passed = 0;
    for (; passed < packets && done < Count; ++passed, at += stride) {
        // Sync lost: Next must find it again and report the bytes passed over.
        if (at[0] != TTransportPacketReader::kSyncByte) {
            break;
        }
        // Another PID's packet is passed whatever its flags, as NextPayload passes it.
        if ((at[1] & 0x1F) != pidHigh || at[2] != pidLow) {
            continue;
        }
        // No transport error, no unit start, not scrambled, the next counter value.
        const uint8_t flags = at[3];
        // A repeated counter fails this test too and goes to TakePacket, which drops it.
        if ((at[1] & 0xC0) != 0 || (flags & 0xC0) != 0 || (flags & 0x0F) != ((FContinuity + 1) & 0x0F)) {
            break;
        }
        int32_t begin = 4;
        // Adaptation-only and reserved control values also break, since TakePacket must see a
        // discontinuity flag announced without payload.
        if ((flags & 0x30) != 0x10) {
            // An adaptation field before a payload, announcing no discontinuity.
            if ((flags & 0x30) != 0x30) {
                break;
            }
            begin = 5 + at[4];
            // A begin at or past 188 leaves no payload; a discontinuity flag needs TakePacket,
            // which then takes the counter without checking it.
            if (begin >= TTransportPacketReader::kPacketSize || (at[4] > 0 && (at[5] & 0x80) != 0)) {
                break;
            }
        }
        const int32_t size = TTransportPacketReader::kPacketSize - begin;
        // Bytes still inside the PES header, or a payload running past a bounded PES length, need
        // TakePacket's clipping: e.g. with FPesLength 200 and FPesBytes 184, a 184-byte payload
        // would overrun by 168.
        if (FPesBytes < FPayloadStart || (FPesLength > 0 && FPesBytes + size > FPesLength)) {
            break;
        }
        FContinuity = static_cast<uint8_t>(flags & 0x0F);
        FPesBytes += size;
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(size, Count - done));
        if (Data != nullptr) {
            std::memcpy(Data + done, at + begin, static_cast<size_t>(n));
        }
        done += n;
        // Count ended inside this packet, so the rest stays pending. The for increment still
        // counts it in passed, and PassPackets keeps its bytes readable until the next Next, so
        // FPending stays valid.
        if (n < size) {
            FPending = at + begin + n;
            FPendingSize = size - n;
        }
    }
    FReader.PassPackets(passed);
    // Only the bytes delivered here; pending ones are counted when Read or Skip take them.
    FPosition += done;
    return done;
}

bool TTransportStreamSource::NextPayload() {
    TTransportPacket packet;
    while (!FEnded) {
        if (!FReader.Next(packet)) {
            EndOfFile();
            return false;
        }
        if (packet.SkippedBefore > 0) {
            Message(std::to_string(packet.SkippedBefore) + " bytes of unknown data skipped" + AtOffset());
        }
        if (packet.Pid != FPid) {
            continue;
        }
        TakePacket(packet);
        // A packet of the PID may yield nothing (duplicate, scrambled, header only, before any
        // unit start), so reading goes on.
        if (FPendingSize > 0) {
            return true;
        }
    }
    return false;
}

void TTransportStreamSource::TakePacket(const TTransportPacket& Packet) {
    FPending = nullptr;
    FPendingSize = 0;
    // Dropped without touching the counter, so the next good packet is checked against the last
    // good one.
    if (Packet.TransportError) {
        Message("TS packet with a transport error skipped" + AtOffset());
        return;
    }
    if (!Packet.HasPayload()) {
        // Only a packet with payload counts; a discontinuity announced here applies to the next one.
        if (Packet.Discontinuity) {
            FHaveContinuity = false;
        }
        return;
    }
    bool continuous = true;
    if (FHaveContinuity && !Packet.Discontinuity) {
        if (Packet.Continuity == FContinuity) {
            return;  // sent twice, as the standard allows
        }
        // Counter distance mod 16: with last 14 and packet 1, (1 - 14 - 1) & 15 = 2, so packets 15
        // and 0 are missing.
        const int missing = (Packet.Continuity - FContinuity - 1) & 0x0F;
        if (missing > 0) {
            Message(std::to_string(missing) + (missing == 1 ? " TS packet missing" : " TS packets missing") +
                    AtOffset());
            continuous = false;
        }
    }
    FHaveContinuity = true;
    FContinuity = Packet.Continuity;
    // Scrambled payload cannot be read: the PES in progress is abandoned, and the run is reported
    // once when it ends.
    if (Packet.Scrambling != 0) {
        ++FScrambledRun;
        FInPes = false;
        return;
    }
    EndScrambledRun();

    const uint8_t* payload = Packet.Data + Packet.PayloadBegin;
    const int32_t size = Packet.PayloadEnd - Packet.PayloadBegin;
    if (!continuous) {
        // Marks the loss as reported, so no cut-short message follows for the same PES at the next
        // unit start or at the end.
        FGapInPes = true;
    }
    if (Packet.UnitStart) {
        // Only a bounded PES can be known to be short.
        if (FInPes && FPesLength > 0 && FPesBytes < FPesLength && !FGapInPes) {
            Message("PES packet cut short: " + std::to_string(FPesLength - FPesBytes) + " bytes missing" +
                    AtOffset());
        }
        // Everything before this packet is delivered, so its payload starts at FPosition. A source
        // started here knows no counter yet and takes this packet's, as this one does after a gap:
        // it delivers what follows the same.
        if (FIndex != nullptr) {
            // FReader.Offset is already past the packet just read, so one packet size back is its
            // own offset, prefix included.
            FIndex->Note(FPosition, FReader.Offset() - FReader.PacketSize());
        }
        FInPes = true;
        FHeaderKnown = false;
        FHeaderBytes = 0;
        FPesBytes = 0;
        FGapInPes = false;
    }
    // Payload before any unit start, after a bad header or after scrambled packets is dropped
    // until the next unit start.
    if (!FInPes) {
        return;
    }
    const int64_t index = FPesBytes;  // offset of payload[0] in the PES packet
    FPesBytes += size;
    if (!FHeaderKnown) {
        // A header may be spread over packets: it is gathered until it can be read.
        const int32_t n = std::min(size, kMaxPesHeaderLength - FHeaderBytes);
        std::memcpy(FHeader + FHeaderBytes, payload, static_cast<size_t>(n));
        FHeaderBytes += n;
        TPesHeader header;
        const bool prefixed =
            FHeader[0] == 0 && (FHeaderBytes < 2 || FHeader[1] == 0) && (FHeaderBytes < 3 || FHeader[2] == 1);
        const TPesParse parsed =
            prefixed ? ParsePesHeader(FHeader, FHeaderBytes, header) : TPesParse::Invalid;
        // A header still incomplete when the buffer is full is taken as invalid.
        if (parsed == TPesParse::NeedMore && FHeaderBytes < kMaxPesHeaderLength) {
            return;
        }
        if (parsed != TPesParse::Ok) {
            Message("Invalid PES header skipped" + AtOffset());
            FInPes = false;
            return;
        }
        FHeaderKnown = true;
        FPayloadStart = header.HeaderLength;
        // PES_packet_length counts from after its own field, 6 bytes into the packet.
        FPesLength = header.PacketLength == 0 ? 0 : 6 + header.PacketLength;
    }
    // Clips this payload to the PES payload: with a 14-byte header at index 0, a 184-byte payload
    // yields bytes 14 to 184; with FPesLength 200 at index 184, to is 16 and the rest is dropped.
    const int64_t from = std::max<int64_t>(FPayloadStart - index, 0);
    const int64_t to = FPesLength > 0 ? std::min<int64_t>(size, FPesLength - index) : size;
    if (from < to) {
        FPending = payload + from;
        FPendingSize = static_cast<int32_t>(to - from);
    }
}

void TTransportStreamSource::EndScrambledRun() {
    if (FScrambledRun > 0) {
        Message(std::to_string(FScrambledRun) +
                (FScrambledRun == 1 ? " scrambled TS packet skipped" : " scrambled TS packets skipped") +
                AtOffset());
        FScrambledRun = 0;
    }
}

void TTransportStreamSource::EndOfFile() {
    // FEnded stops both NextPayload and TakeCommonPackets from reading further.
    FEnded = true;
    EndScrambledRun();
    if (FInPes && FPesLength > 0 && FPesBytes < FPesLength && !FGapInPes) {
        Message("PES packet cut short: " + std::to_string(FPesLength - FPesBytes) + " bytes missing" +
                AtOffset());
    }
}

}  // namespace velmora
