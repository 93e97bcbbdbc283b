// Events of the scan for an observer that follows the stream picture by picture (the bit-rate
// statistics): where each header and each picture's stretch lie and the few values they carry, without
// the header list, so that Quick mode can feed it too.
#pragma once

#include <cstdint>

#include "analysis/header_list.h"

namespace velmora {

// A sequence header; Position is its 00 00 01 B3 prefix, the values are as coded.
struct TSequenceHeaderEvent {
    int64_t Position = 0;
    uint32_t BitRateValue = 0;        // 18 bits, in units of 400 bit/s
    uint32_t VbvBufferSizeValue = 0;  // 10 bits, in units of 16,384 bits
    uint32_t FrameRateCode = 0;
};

// The sequence extension of the sequence header just reported; an MPEG-1 stream has none.
struct TSequenceExtensionEvent {
    uint32_t BitRateExtension = 0;        // the upper 12 bits of the bit rate
    uint32_t VbvBufferSizeExtension = 0;  // the upper 8 bits of the buffer size
    uint32_t FrameRateExtensionN = 0;
    uint32_t FrameRateExtensionD = 0;
};

// A GOP header at Position (its prefix) with its time code and flags.
struct TGopHeaderEvent {
    int64_t Position = 0;
    int32_t Hours = 0;
    int32_t Minutes = 0;
    int32_t Seconds = 0;
    int32_t Pictures = 0;
    bool DropFrame = false;
    bool ClosedGop = false;
    bool BrokenLink = false;
};

// A picture header and, when one follows it, its picture coding extension. Position is the picture's
// own 00 00 01 00 prefix, for I pictures too (the records hold their cut position instead).
struct TPictureEvent {
    int64_t Position = 0;
    int32_t TemporalReference = 0;
    int32_t CodingType = 0;  // 1 I, 2 P, 3 B, 4 D; other values as coded
    // False for a picture without a coding extension (MPEG-1): the four fields below are then unused.
    bool CodingExtension = false;
    int32_t PictureStructure = 3;  // 1 top field, 2 bottom field, 3 frame
    bool TopFieldFirst = false;
    bool RepeatFirstField = false;
    bool ProgressiveFrame = false;
};

// Where each call belongs in the scan (TM2VStream), so that the calls come in stream order, one per
// header at most; slices are never seen. The parsers are entered on a start code's value byte, so a
// prefix is FReader->Position() - 3 on entry.
//
//   OnSequenceHeader     ParseSequenceHeader, after NextStartCode(): FSequenceHeaderPos and h's values.
//   OnSequenceExtension  ParseSequenceExtension, after Store(kind::SequenceExtension, e) (not on its
//                        early return, when no extension follows).
//   OnGopHeader          ParseGopHeader, after Store(kind::GopHeader, g), with the prefix noted on entry.
//   OnPicture            ParsePictureCodingExtension, on both exits: its early return (no extension:
//                        CodingExtension false) and after Store(kind::PictureCodingExtension, e). Position is
//                        ParsePictureHeader's prefix, kept in a member for this call.
//   OnForeignBlock       SkipForeignBlock, once block.Length is known (before the cut-list check).
//   OnCaptionData        ParseUserData, after its byte loop, when afterGop and CarriesLine21Data(u + 1,
//                        FUserDataByteIndex - 1); Position is the user data's prefix.
//   OnPictureEnd         SkipSlices, after FindStartCodeOutside: FReader->Position() - 3, or
//                        FReader->Position() when FReader->FEof is set (the stretch ran to the end).
//   OnSequenceEnd        ParseSequenceEnd, with the prefix noted on entry.
//   OnEndOfFile          Scan, beside Store(kind::FileEnd) after the scan loop, with FSummary.FFileSize.
//                        A run answered from the cache calls none of these: FeedHeaderList replays them.
class IPictureObserver {
  public:
    virtual ~IPictureObserver() = default;
    virtual void OnSequenceHeader(const TSequenceHeaderEvent& Event) = 0;
    virtual void OnSequenceExtension(const TSequenceExtensionEvent& Event) = 0;
    virtual void OnGopHeader(const TGopHeaderEvent& Event) = 0;
    virtual void OnPicture(const TPictureEvent& Event) = 0;
    // The prefix of the first start code after the picture's slices, or the file size.
    virtual void OnPictureEnd(int64_t Position) = 0;
    // A stretch of foreign data as the cut list holds it (Position is its start code's value byte).
    virtual void OnForeignBlock(const TDataBlock& Block) = 0;
    // Line-21 caption user data after a GOP header: it belongs to the next picture.
    virtual void OnCaptionData(int64_t Position) = 0;
    virtual void OnSequenceEnd(int64_t Position) = 0;
    virtual void OnEndOfFile(int64_t FileSize) = 0;
};

}  // namespace velmora
