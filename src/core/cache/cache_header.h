// Building the analysis cache header from an analyser's results, and applying a loaded one back.
#pragma once

#include <cstdint>

#include "analysis/analysis_store.h"
#include "cache/cache_format.h"

namespace velmora {

// The validity stamp of a stream with this last-write time (a 64-bit file time) and exact size. It
// covers the size too: a copy that keeps the time but not every byte gets another stamp. For one time
// every size gives its own stamp.
uint64_t CacheStamp(uint64_t LastWriteTime, int64_t FileSize);

// With Final false the validity stamp stays zero, so an unfinished cache never passes as valid. The
// stamp describes the stream as it was when the analyser opened it (its size and LastWriteTime).
cache::TCacheHeader BuildCacheHeader(const TStreamSummary& Summary, uint64_t LastWriteTime, bool Final);
void ApplyCacheHeader(TStreamSummary& Summary, const cache::TCacheHeader& Header);

// True when Header is that of a complete cache of File as it was opened. The stamp alone would accept a
// foreign file or a stream replaced within the clock's resolution; a zero stamp is an unfinished cache,
// whatever the stream.
bool HeaderDescribes(const cache::TCacheHeader& Header, const TAnalysedFile& File);

}  // namespace velmora
