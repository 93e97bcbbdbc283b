// Storing of parsed records: to the record sink of a kept analysis, and to the header list at the
// listing that keeps each kind.
#include "analysis/header_kinds.h"
#include "analysis/m2v_stream.h"

namespace velmora {

namespace {

// The least listing that keeps a header kind. The sequence, GOP and picture headers with their main
// extensions, the sequence end and the file end are kept by every listing and by a kept analysis.
constexpr TListing ListingOf(int32_t Kind) {
    switch (Kind) {
        case kind::SequenceHeader:
        case kind::SequenceExtension:
        case kind::SequenceDisplayExtension:
        case kind::GopHeader:
        case kind::PictureHeader:
        case kind::PictureCodingExtension:
        case kind::SequenceEnd:
        case kind::FileEnd:
            return TListing::Headers;
        default:
            return TListing::Extended;
    }
}

}  // namespace

int64_t TM2VStream::Store(int32_t Kind, const void* Record, size_t Size) {
    const TListing listing = ListingOf(Kind);
    if (FRecordSink != nullptr && listing == TListing::Headers) {
        FRecordSink->Store(Kind, Record, Size);
    }
    if (FListing < listing) {
        return -1;
    }
    return FHeaders.Append(Kind, Record, Size);
}

void TM2VStream::StoreStreamCode(int32_t Code) {
    if (FListing == TListing::Extended) {
        FHeaders.AppendEmpty(Code);
    }
}

}  // namespace velmora
