// The video payload of one PID of a transport stream, and the video PIDs its program tables list.
#pragma once

#include <string>
#include <vector>

#include "container/pes_header.h"
#include "container/transport_packet.h"
#include "container/video_index.h"
#include "io/byte_source.h"

namespace velmora {

// stream_type values of MPEG-1 and MPEG-2 video in a program map table.
inline constexpr uint8_t kMpeg1VideoStreamType = 0x01;
inline constexpr uint8_t kMpeg2VideoStreamType = 0x02;

struct TTransportVideo {
    uint16_t Pid = 0;
    uint8_t StreamType = 0;
    uint16_t ProgramNumber = 0;
};

// Reads the program association table and the program map tables it names, up to the file offset
// Limit, and lists their MPEG-1 and MPEG-2 video PIDs in program order.
std::vector<TTransportVideo> ListTransportVideo(int Fd, int64_t Offset, const std::string& FileName,
                                                int32_t PacketSize, int64_t Limit);

class TTransportStreamSource : public IByteSource {
  public:
    // Delivers the PES payload carried by the packets of Pid in the file Fd (borrowed) from the
    // packet at From (the file's first at elementary offset 0).
    TTransportStreamSource(int Fd, TRestartPoint From, std::string FileName, int32_t PacketSize, uint16_t Pid,
                           TSourceLog Log);

    int64_t Read(uint8_t* Data, int64_t Count) override;
    int64_t Skip(int64_t Count) override;
    int64_t Position() const override { return FPosition; }
    int64_t FileOffset() const override { return FReader.Offset(); }
    // Passes the packet starting each PES packet of the PID met from now on to Index (borrowed;
    // nullptr: none).
    void RecordRestartPoints(TVideoIndex* Index) { FIndex = Index; }

  private:
    // Delivers (copies to Data, or passes over when Data is null) up to Count bytes from the packets
    // lying whole in the buffer, as long as they are the common case: the PID's packets continuing
    // the PES packet in progress in order, or other PIDs' packets. Stops at the first packet that
    // needs a closer look, which NextPayload then takes. Leaves the rest of a packet pending when
    // Count ends inside it.
    int64_t TakeCommonPackets(uint8_t* Data, int64_t Count);
    // Moves to the next packet of the PID with payload to deliver; false at the end of the file.
    bool NextPayload();
    void TakePacket(const TTransportPacket& Packet);
    // Called at the end of the file and before a packet that follows a run of scrambled ones.
    void EndScrambledRun();
    void EndOfFile();
    void Message(const std::string& Text) const;
    std::string AtOffset() const { return " before offset " + std::to_string(FPosition); }

    TTransportPacketReader FReader;
    uint16_t FPid;
    TSourceLog FLog;
    int64_t FPosition = 0;
    const uint8_t* FPending = nullptr;  // payload bytes of the current packet not yet delivered
    int32_t FPendingSize = 0;
    bool FEnded = false;
    TVideoIndex* FIndex = nullptr;

    bool FHaveContinuity = false;
    uint8_t FContinuity = 0;
    int64_t FScrambledRun = 0;

    // The PES packet in progress.
    bool FInPes = false;  // a unit start was met and its header was good
    bool FHeaderKnown = false;
    uint8_t FHeader[kMaxPesHeaderLength] = {};
    int32_t FHeaderBytes = 0;   // of FHeader gathered so far
    int64_t FPesBytes = 0;      // bytes of the packet seen so far, header included
    int32_t FPayloadStart = 0;  // offset of the payload in the packet
    int64_t FPesLength = 0;     // 6 + PES_packet_length, or 0 when unbounded
    bool FGapInPes = false;     // a gap already reported inside this packet
};

}  // namespace velmora
