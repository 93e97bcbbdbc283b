// Storing of parsed records: to the record sink of a kept analysis, and to the header list at the
// listing that keeps each kind.
#include "analysis/m2v_stream.h"

namespace velmora {

int64_t TM2VStream::StoreKept(int32_t Kind, TListing Listing, const void* Record, size_t Size) {
    if (FRecordSink != nullptr && Listing == TListing::Headers) {
        FRecordSink->Store(Kind, Record, Size);
    }
    if (FListing < Listing) {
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
