// The analysis cache file NAME.vnf: a 443-byte header of packed little-endian summary values, then
// tagged header records to the end of the file. The layout is a file format: never move a field.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "analysis/header_kinds.h"

namespace velmora::cache {

inline constexpr int kHeaderSize = 443;
inline constexpr std::string_view kMagic = "MPEG Brimvale Info File";
// A sequence header record is cached without its two quantiser matrices.
inline constexpr size_t kSequenceHeaderPayload = 52;

namespace tag {
inline constexpr uint16_t RepeatSequenceHeader = 14;
inline constexpr uint16_t RepeatSequenceExtension = 15;
inline constexpr uint16_t SequenceHeader = 179;
inline constexpr uint16_t SequenceEnd = 183;
inline constexpr uint16_t GopHeader = 184;
inline constexpr uint16_t SequenceExtension = 194;
inline constexpr uint16_t SequenceDisplayExtension = 195;
inline constexpr uint16_t PictureCodingExtension = 201;
inline constexpr uint16_t PictureHeader = 203;
inline constexpr uint16_t FileEnd = 209;
}  // namespace tag

// Byte offsets of the header fields.
namespace offset {
inline constexpr int StartTimeCode = 101;
inline constexpr int Duration = 105;
inline constexpr int MaxGopPictures = 109;
inline constexpr int FrameRate = 113;
inline constexpr int AspectRatio = 117;
inline constexpr int PanScan = 121;
inline constexpr int VariableBitRate = 122;
inline constexpr int MpegVersion = 123;
inline constexpr int Line21Switch1 = 127;
inline constexpr int Line21Switch2 = 128;
inline constexpr int FrameRateCode = 129;
inline constexpr int DisplayedFrames = 133;
inline constexpr int Width = 141;
inline constexpr int Height = 145;
inline constexpr int BitRate = 149;
inline constexpr int PictureCount = 153;
inline constexpr int SequenceEndCount = 157;
inline constexpr int MinBitRate = 161;
inline constexpr int MaxBitRate = 165;
inline constexpr int BitRateSum = 169;
inline constexpr int PullDown = 173;
inline constexpr int FileSizeBlocks = 174;
inline constexpr int Stamp = 179;
inline constexpr int FieldCount = 187;
inline constexpr int FrameCount = 191;
}  // namespace offset

// The header as raw bytes with little-endian accessors (the host is little-endian, as the format).
struct TCacheHeader {
    std::array<uint8_t, kHeaderSize> Bytes{};

    template <class T>
    T Get(int At) const {
        T value;
        std::memcpy(&value, Bytes.data() + At, sizeof value);
        return value;
    }
    template <class T>
    void Put(int At, T Value) {
        std::memcpy(Bytes.data() + At, &Value, sizeof Value);
    }
    bool HasMagic() const { return std::memcmp(Bytes.data(), kMagic.data(), kMagic.size()) == 0; }
};

// One kind of record: its tag, the length of its payload and the header-list kind it stands for. A
// repeat tag has no payload: it stands for a copy of the first full record of its kind.
struct TRecordFormat {
    uint16_t Tag;
    int32_t Kind;
    int Payload;
    bool Repeat;
};

// Every record the format knows; the full records are tagged with their kind.
inline constexpr TRecordFormat kRecordFormats[] = {
    {tag::SequenceHeader, kind::SequenceHeader, kSequenceHeaderPayload, false},
    {tag::RepeatSequenceHeader, kind::SequenceHeader, 0, true},
    {tag::SequenceExtension, kind::SequenceExtension, 52, false},
    {tag::RepeatSequenceExtension, kind::SequenceExtension, 0, true},
    {tag::SequenceDisplayExtension, kind::SequenceDisplayExtension, 36, false},
    {tag::GopHeader, kind::GopHeader, 40, false},
    {tag::PictureHeader, kind::PictureHeader, 52, false},
    {tag::PictureCodingExtension, kind::PictureCodingExtension, 80, false},
    {tag::SequenceEnd, kind::SequenceEnd, 4, false},
    {tag::FileEnd, kind::FileEnd, 0, false},
};

// The format of a tag; nullptr for a tag the format does not know.
constexpr const TRecordFormat* FindTag(uint16_t Tag) {
    for (const TRecordFormat& format : kRecordFormats) {
        if (format.Tag == Tag) {
            return &format;
        }
    }
    return nullptr;
}

// The full record of each header-list kind (kinds are byte values), looked up once per record a scan
// writes; nullptr for a kind that is never cached.
inline constexpr auto kFormatOfKind = [] {
    std::array<const TRecordFormat*, 256> formats{};
    for (const TRecordFormat& format : kRecordFormats) {
        if (!format.Repeat) {
            formats[static_cast<size_t>(format.Kind)] = &format;
        }
    }
    return formats;
}();

constexpr const TRecordFormat* FindKind(int32_t Kind) {
    return Kind >= 0 && Kind < 256 ? kFormatOfKind[static_cast<size_t>(Kind)] : nullptr;
}

// Payload length of a tag; -1 for a tag the format does not know.
constexpr int PayloadSize(uint16_t Tag) {
    const TRecordFormat* format = FindTag(Tag);
    return format != nullptr ? format->Payload : -1;
}

}  // namespace velmora::cache
