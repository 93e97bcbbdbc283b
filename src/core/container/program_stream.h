// The video payload of one stream of an MPEG-1 or MPEG-2 program stream (.mpg, .vob): pack headers,
// system headers, the stream map, padding, private and audio packets are passed over.
#pragma once

#include <string>
#include <vector>

#include "container/file_cursor.h"
#include "container/video_index.h"
#include "io/byte_source.h"

namespace velmora {

inline constexpr uint8_t kFirstVideoStreamId = 0xE0;
inline constexpr uint8_t kLastVideoStreamId = 0xEF;

class TProgramStreamSource : public IByteSource {
  public:
    // Delivers the payload of the packets of StreamId (0xE0..0xEF; any other value delivers nothing)
    // from the file Fd (borrowed) read from From (a pack or PES header; the file's first at
    // elementary offset 0).
    TProgramStreamSource(int Fd, TRestartPoint From, std::string FileName, int32_t StreamId, TSourceLog Log);

    int64_t Read(uint8_t* Data, int64_t Count) override;
    int64_t Skip(int64_t Count) override;
    int64_t Position() const override { return FPosition; }
    int64_t FileOffset() const override { return FCursor.Offset(); }

    // Walks the packets without delivering any until the file offset passes Limit or the file ends.
    void Walk(int64_t Limit);
    // The video stream ids met so far, in order of their first packet.
    const std::vector<uint8_t>& VideoStreamIds() const { return FVideoIds; }
    // Passes each packet start of the stream met from now on to Index (borrowed; nullptr: none).
    void RecordRestartPoints(TVideoIndex* Index) { FIndex = Index; }

  private:
    // Moves to the payload of the next packet of the chosen stream; false at the end of the file.
    bool NextPayload();
    // Reads the system-layer unit at the cursor: a video packet's header (PayloadBytes set), or
    // passes a pack header or another packet. False when the file ends.
    bool NextUnit(bool& Video, uint8_t& StreamId, int64_t& PayloadBytes);
    bool Resynchronise();
    void Message(const std::string& Text) const;

    TFileCursor FCursor;
    int32_t FStreamId;
    TSourceLog FLog;
    int64_t FPosition = 0;
    int64_t FPayloadLeft = 0;  // of the current packet of the chosen stream
    std::vector<uint8_t> FVideoIds;
    bool FEnded = false;
    TVideoIndex* FIndex = nullptr;
    int64_t FUnitOffset = 0;  // file offset of the PES packet NextUnit read last
};

}  // namespace velmora
