/*
 * Demultiplexes an MPEG-1 or MPEG-2 program stream into the payload of one video stream. NextUnit
 * reads one system-layer unit at the cursor: it passes pack headers, program end codes and
 * non-video packets, and it resynchronises on the next pack header when the bytes are no start
 * code. For a video PES packet it steps past the header and reports the payload size. NextPayload
 * stops at a payload of the chosen stream, and Read and Skip drain FPayloadLeft before asking for
 * the next. Once FEnded is set, no more payload is delivered.
 */
#include "container/program_stream.h"

#include <algorithm>
#include <cstring>

#include "container/pes_header.h"

namespace velmora {

namespace {

constexpr uint8_t kPackHeader = 0xBA;
constexpr uint8_t kProgramEnd = 0xB9;

// The 00 00 01 prefix followed by a code from kProgramEnd upward, which takes in pack headers,
// program end and stream ids. D must hold four bytes.
bool IsSystemStartCode(const uint8_t* D) {
    return D[0] == 0 && D[1] == 0 && D[2] == 1 && D[3] >= kProgramEnd;
}

}  // namespace

TProgramStreamSource::TProgramStreamSource(int Fd, TRestartPoint From, std::string FileName, int32_t StreamId,
                                           TSourceLog Log)
    : FCursor(Fd, From.FileOffset, std::move(FileName)),
      FStreamId(StreamId),
      FLog(std::move(Log)),
      FPosition(From.EsOffset) {}

void TProgramStreamSource::Message(const std::string& Text) const {
    if (FLog) {
        FLog(Text);
    }
}

// Copies payload in runs bounded by the packet's payload left, the bytes held in the cursor and
// what the request still wants. With 100 payload bytes left, 4000 in the cursor and 30 wanted, the
// run is 30 bytes.
int64_t TProgramStreamSource::Read(uint8_t* Data, int64_t Count) {
    int64_t done = 0;
    while (done < Count) {
        if (FPayloadLeft == 0 && !NextPayload()) {
            break;
        }
        // The file ends inside a payload. The missing count is logged and FEnded stops every later
        // NextPayload.
        if (FCursor.Available() == 0 && !FCursor.Ensure(1)) {
            Message("PES packet cut short: " + std::to_string(FPayloadLeft) + " bytes missing at offset " +
                    std::to_string(FPosition));
            FPayloadLeft = 0;
            FEnded = true;
            break;
        }
        const int32_t n =
            static_cast<int32_t>(std::min({FPayloadLeft, int64_t{FCursor.Available()}, Count - done}));
        std::memcpy(Data + done, FCursor.Data(), static_cast<size_t>(n));
        FCursor.Advance(n);
        done += n;
        FPosition += n;
        FPayloadLeft -= n;
    }
    return done;
}

// Goes through the cursor's Skip, so payload bytes beyond the buffer are passed over without being
// read.
int64_t TProgramStreamSource::Skip(int64_t Count) {
    int64_t done = 0;
    while (done < Count) {
        if (FPayloadLeft == 0 && !NextPayload()) {
            break;
        }
        const int64_t want = std::min(FPayloadLeft, Count - done);
        const int64_t passed = FCursor.Skip(want);
        done += passed;
        FPosition += passed;
        FPayloadLeft -= passed;
        // Fewer bytes passed than asked means the file ended inside this packet.
        if (passed < want) {
            Message("PES packet cut short: " + std::to_string(FPayloadLeft) + " bytes missing at offset " +
                    std::to_string(FPosition));
            FPayloadLeft = 0;
            FEnded = true;
            break;
        }
    }
    return done;
}

// Limit is a file offset checked between units, so the walk can end one packet past it. Only video
// payloads need skipping here, because NextUnit has already passed every other unit.
void TProgramStreamSource::Walk(int64_t Limit) {
    bool video = false;
    uint8_t id = 0;
    int64_t payload = 0;
    while (!FEnded && FCursor.Offset() < Limit) {
        if (!NextUnit(video, id, payload)) {
            FEnded = true;
        } else if (video) {
            FCursor.Skip(payload);
        }
    }
}

bool TProgramStreamSource::NextPayload() {
    bool video = false;
    uint8_t id = 0;
    int64_t payload = 0;
    while (!FEnded) {
        if (!NextUnit(video, id, payload)) {
            FEnded = true;
        } else if (video && id == FStreamId && payload > 0) {
            FPayloadLeft = payload;
            if (FIndex != nullptr) {
                FIndex->Note(FPosition, FUnitOffset);
            }
            return true;
        } else if (video) {
            FCursor.Skip(payload);
        }
    }
    return false;
}

bool TProgramStreamSource::NextUnit(bool& Video, uint8_t& StreamId, int64_t& PayloadBytes) {
    Video = false;
    for (;;) {
        if (!FCursor.Ensure(4)) {
            return false;
        }
        const uint8_t* d = FCursor.Data();
        if (!IsSystemStartCode(d)) {
            if (!Resynchronise()) {
                return false;
            }
            continue;
        }
        const uint8_t code = d[3];
        if (code == kPackHeader) {
            // MPEG-2: 14 bytes and up to 7 stuffing bytes; MPEG-1: 12 bytes.
            if (!FCursor.Ensure(14)) {
                return false;
            }
            d = FCursor.Data();
            int32_t length = 0;
            // The top bits of the byte after the start code tell the layouts apart. 01 marks an
            // MPEG-2 pack header, where the low three bits of byte 13 count stuffing bytes, so 3
            // stuffing bytes make it 17 long. 0010 marks MPEG-1, and anything else sends the
            // cursor to resynchronise.
            if ((d[4] & 0xC0) == 0x40) {
                length = 14 + (d[13] & 0x07);
            } else if ((d[4] & 0xF0) == 0x20) {
                length = 12;
            } else if (!Resynchronise()) {
                return false;
            } else {
                continue;
            }
            if (FCursor.Skip(length) < length) {
                return false;
            }
            continue;
        }
        // The program end code has no length field; its four bytes are passed and reading goes on.
        if (code == kProgramEnd) {
            FCursor.Advance(4);
            continue;
        }
        if (!FCursor.Ensure(6)) {
            return false;
        }
        d = FCursor.Data();
        // Every other unit has a 16-bit length after its start code, so a length field of 2042
        // gives a 2048-byte packet.
        const int64_t total = 6 + ((d[4] << 8) | d[5]);
        if (code < kFirstVideoStreamId || code > kLastVideoStreamId) {
            if (FCursor.Skip(total) < total) {
                return false;
            }
            continue;
        }
        // Brings up to kMaxPesHeaderLength bytes together so the header parses in one piece. A
        // shorter packet is parsed only within its own length.
        FCursor.Ensure(static_cast<int32_t>(std::min<int64_t>(total, kMaxPesHeaderLength)));
        FUnitOffset = FCursor.Offset();
        TPesHeader header;
        const int32_t size = static_cast<int32_t>(std::min<int64_t>(FCursor.Available(), total));
        const TPesParse parsed = ParsePesHeader(FCursor.Data(), size, header);
        // The header reaches past the bytes that could be brought together, so the scan stops. A
        // message goes out only for the chosen stream.
        if (parsed == TPesParse::NeedMore) {
            if (code == FStreamId) {
                Message("PES packet cut short in its header at offset " + std::to_string(FPosition));
            }
            return false;
        }
        // A header that does not parse, or has PacketLength zero, is skipped by its length field.
        if (parsed == TPesParse::Invalid || header.PacketLength == 0) {
            if (code == FStreamId) {
                Message("Invalid PES header skipped before offset " + std::to_string(FPosition));
            }
            if (FCursor.Skip(total) < total) {
                return false;
            }
            continue;
        }
        // Ids are kept in order of their first valid packet, for VideoStreamIds.
        if (std::find(FVideoIds.begin(), FVideoIds.end(), code) == FVideoIds.end()) {
            FVideoIds.push_back(code);
        }
        if (FCursor.Skip(header.HeaderLength) < header.HeaderLength) {
            return false;
        }
        Video = true;
        StreamId = code;
        PayloadBytes = total - header.HeaderLength;
        return true;
    }
}

// Looks for the next pack header after the cursor and says how much was passed over to reach it.
bool TProgramStreamSource::Resynchronise() {
    // The byte at the cursor is known not to start a unit, so it is passed first. This keeps the
    // search moving even when a start code looked damaged.
    FCursor.Advance(1);
    int64_t skipped = 1;
    for (;;) {
        if (!FCursor.Ensure(4)) {
            skipped += FCursor.Available();
            FCursor.Advance(FCursor.Available());
            Message(std::to_string(skipped) + " bytes of unknown data at the end of the file skipped");
            return false;
        }
        const uint8_t* d = FCursor.Data();
        const int32_t n = FCursor.Available();
        // Searches for the pack header code from the fourth byte on and checks the three bytes
        // before each match for the 00 00 01 prefix. The message counts every byte passed,
        // including the one at entry.
        for (const uint8_t* p = d + 3;; ++p) {
            p = static_cast<const uint8_t*>(std::memchr(p, kPackHeader, static_cast<size_t>(d + n - p)));
            if (p == nullptr) {
                break;
            }
            if (p[-3] == 0 && p[-2] == 0 && p[-1] == 1) {
                const int32_t at = static_cast<int32_t>(p - 3 - d);
                FCursor.Advance(at);
                skipped += at;
                Message(std::to_string(skipped) + " bytes of unknown data skipped before offset " +
                        std::to_string(FPosition));
                return true;
            }
            // The match was the last byte held, so no bytes are left for another search in this
            // buffer.
            if (p + 1 == d + n) {
                break;
            }
        }
        // The last three bytes may begin the prefix of a pack header in the next read.
        FCursor.Advance(n - 3);
        skipped += n - 3;
    }
}

}  // namespace velmora
