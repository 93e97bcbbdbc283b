// The one file a scan writes its analysis cache to: made beside NAME.vnf (never through a link there),
// the records appended as the scan hands them over, the header written at the end, and put in place
// only once complete, so that a failed or aborted scan never leaves a cache cut short.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "analysis/analysis_store.h"
#include "cache/cache_format.h"
#include "io/output_file.h"
#include "io/vob_file_stream.h"

namespace velmora {

class TCacheWriter : public IRecordSink {
  public:
    // Makes the file for the cache CacheName of the stream StreamName. A stale cache stays until a
    // complete new one replaces it; it no longer matches the stream, so it is never loaded meanwhile.
    TCacheWriter(const std::string& CacheName, const std::string& StreamName);

    // Whether the file could be made; when not, Reason() says why where it can.
    bool Made() const { return FRecords != nullptr; }
    // Why the file could not be made or put in place, for the log line that says so.
    const std::string& Reason() const { return FReason; }

    // One record of the scan, encoded by its kind; the first full sequence header and extension are
    // written whole, those after them as short repeats.
    void Store(int32_t Kind, const void* Record, size_t Size) override;
    // Writes out the records still buffered; false when some of them could not be written.
    bool EndRecords();
    // The file as written (its header not yet), for reading the records back.
    int Fd() const { return FOutput->Fd(); }
    int64_t Size() const { return FSize; }
    // Writes Header at the start of the file and puts the file in place; false when either fails.
    bool Commit(const cache::TCacheHeader& Header);

  private:
    void Put(uint16_t Tag, const void* Payload, int Size);

    std::unique_ptr<TOutputFile> FOutput;
    // Buffered writes through a second descriptor of the same file, which is not opened again.
    std::unique_ptr<TVobFileStream> FRecords;
    int64_t FSize = 0;
    // The sequence header is written whole up to the first one with a size, the extension once.
    bool FSequenceHeaderPending = true;
    bool FSequenceExtensionPending = true;
    std::string FReason;
};

}  // namespace velmora
