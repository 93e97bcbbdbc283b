// Transport stream packets read in place, 188 bytes or 192 with a 4-byte prefix (.m2ts), with the
// sync byte checked and found again after damage.
#pragma once

#include <cstdint>
#include <string>

#include "container/file_cursor.h"

namespace velmora {

struct TTransportPacket {
    const uint8_t* Data = nullptr;  // the sync byte; valid until the next packet is read
    uint16_t Pid = 0;
    bool TransportError = false;
    bool UnitStart = false;      // payload_unit_start_indicator
    uint8_t Scrambling = 0;      // transport_scrambling_control
    uint8_t Continuity = 0;      // continuity_counter
    bool Discontinuity = false;  // discontinuity_indicator of the adaptation field
    bool Damaged = false;        // an adaptation field longer than the packet: no payload taken
    int32_t PayloadBegin = 0;    // payload bytes: Data[PayloadBegin, PayloadEnd)
    int32_t PayloadEnd = 0;
    int64_t SkippedBefore = 0;  // bytes passed over to find this packet's sync byte
    bool HasPayload() const { return PayloadEnd > PayloadBegin; }
};

class TTransportPacketReader {
  public:
    static constexpr int32_t kPacketSize = 188;
    static constexpr uint8_t kSyncByte = 0x47;

    // PacketSize 188 or 192; Offset is that of the first packet (its prefix included).
    TTransportPacketReader(int Fd, int64_t Offset, std::string FileName, int32_t PacketSize);

    // The next packet; false at the end of the file.
    bool Next(TTransportPacket& Packet);
    // The packets lying whole in the buffer after the one handed out last, for a caller that walks
    // the common packets itself: the first byte of the first (its prefix included) and their count,
    // which may be 0. Valid until the next call of Next or PassPackets.
    const uint8_t* BufferedPackets(int32_t& Count) {
        FCursor.Advance(FPending);
        FPending = 0;
        Count = FCursor.Available() / FPacketSize;
        return FCursor.Data();
    }
    // Passes the first Count of the buffered packets, as Next would have; their bytes stay readable
    // until the next call of Next.
    void PassPackets(int32_t Count) { FCursor.Advance(Count * FPacketSize); }
    int32_t PacketSize() const { return FPacketSize; }
    // File offset of the next packet (the one after the packet Next handed out last).
    int64_t Offset() const { return FCursor.Offset() + FPending; }

  private:
    bool Synchronised();
    int64_t Resynchronise();
    void PassTheRest();

    TFileCursor FCursor;
    int32_t FPacketSize;
    int32_t FPrefix;
    int32_t FPending = 0;  // bytes of the packet handed out last, passed at the next call
};

}  // namespace velmora
