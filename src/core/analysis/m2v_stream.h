// The analyser: one object per analysed stream file. Create it on a file and call ParseStream once with
// the options and hooks of the run; then read its summary, header list and foreign blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_options.h"
#include "analysis/header_list.h"
#include "analysis/message_fold.h"
#include "analysis/picture_counter.h"
#include "analysis/records.h"
#include "analysis/stream_summary.h"
#include "common/hooks.h"
#include "io/file_bit_stream.h"
#include "text/time_code.h"

namespace velmora {

class TOutputFile;
class TVobFileStream;

// Cut-list entries kept when the whole list is not wanted (FKeepCutList false).
inline constexpr size_t kCutListHead = 1000;

class TM2VStream {
  public:
    // Opens the reader over FileName; throws EParserFileException when it cannot be opened or read.
    explicit TM2VStream(const std::string& FileName);
    ~TM2VStream();
    TM2VStream(const TM2VStream&) = delete;
    TM2VStream& operator=(const TM2VStream&) = delete;

    // Analyses the stream once: from its cache when the options allow and it is valid, else by a scan.
    // Failed: the stream file was closed before. The reader's EVOBException passes through.
    TAnalysisOutcome ParseStream(const TAnalysisOptions& Options, const THooks& Hooks = {});
    void CloseFile();

    const TStreamSummary& Summary() const { return FSummary; }
    const THeaderList& Headers() const { return FHeaders; }
    // The GOP cut appends its two end markers to the list for its run and takes them off again.
    THeaderList& EditableHeaders() { return FHeaders; }
    // The blocks of non-video data found, in file order (only the head when the cut list was cut short).
    const std::vector<TDataBlock>& ForeignBlocks() const { return FUnformattedBlocks; }
    const std::string& FileName() const { return FFileName; }
    // The stream's last-write time when it was opened: with its size, what a cache describes.
    uint64_t LastWriteTime() const { return FLastWriteTime; }
    int64_t HeaderCount() const { return FHeaders.size(); }
    // True when the last run was answered from a valid cache, without a scan.
    bool AnsweredFromCache() const { return FAnsweredFromCache; }

    // Header-list look-ups used by the messages and the tools.
    int32_t FindGopNumber(int32_t Count) const;

    // Analysis cache (the side file NAME.vnf).
    std::string CacheFileName() const { return FFileName + ".vnf"; }
    bool IsCacheValid() const;
    // Loads the list and summary from a cache file, the hooks' progress showing how far.
    void LoadCache(const std::string& CacheName, bool AlreadyValid, const THooks& Hooks = {});

  private:
    std::string FFileName;
    std::unique_ptr<TFileBitStream> FReader;
    // Last-write time at opening (a 64-bit file time): with the file size, what the cache describes.
    uint64_t FLastWriteTime = 0;
    THeaderList FHeaders;
    std::vector<TDataBlock> FUnformattedBlocks;
    TStreamSummary FSummary;
    TPictureCounter FCounter{FSummary};
    bool FAnsweredFromCache = false;

    // The caller's hooks, held only while ParseStream runs.
    THooks FHooks;
    // A message of the analysis, as the log shows them.
    void Log(const std::string& Text) const { FHooks.Log(logkind::Error, Text, colour::DarkRed); }
    // Calls the yield hook; a true answer stops the run at the next point that checks.
    void Yield();
    bool IsPanScan() const;

    // Options of the run.
    bool FSkipHeaderList = false;
    bool FExtendedRecords = false;
    bool FUseCache = true;
    bool FFirstRunOnly = false;
    bool FQuickMode = true;
    bool FAborted = false;
    bool FKeepCutList = true;

    // Start-code operations: true when no further start code prefix was found.
    bool NextStartCode();
    uint32_t SkipToNextStartCode();

    // Header parsers; each is entered on a start code value byte and leaves the reader on the next.
    void ParseSequenceHeader();
    void ParseSequenceExtension();
    void ParseSequenceDisplayExtension();
    void ParseSequenceScalableExtension();
    void ParseQuantMatrixExtension();
    void ParsePictureDisplayExtension();
    void ParsePictureSpatialScalableExtension();
    void ParsePictureTemporalScalableExtension();
    void ParseExtensionsAndUserData(int32_t Level);
    // One stretch of non-video data: cut-listed, reported, passed over.
    void SkipForeignBlock(uint32_t Code);
    void DispatchExtensions(int32_t Level);
    void ParseUserData();
    void ParseGopHeader();
    void ParsePictureHeader();
    void ParsePictureCodingExtension();
    void SkipSlices();
    void ParseSequenceEnd();

    // Storing: to the cache file while one is written, else to the header list when it is kept.
    void StoreSequenceHeader(const TSequenceHeaderRecord& Rec);
    void StoreSequenceExtension(const TSequenceExtensionRecord& Rec);
    void StoreSequenceDisplayExtension(const TSequenceDisplayExtensionRecord& Rec);
    void StoreSequenceScalableExtension(const TSequenceScalableExtensionRecord& Rec);
    void StoreQuantMatrixExtension(const TQuantMatrixExtensionRecord& Rec);
    void StorePictureDisplayExtension(const TPictureDisplayExtensionRecord& Rec);
    void StorePictureSpatialScalableExtension(const TPictureSpatialScalableExtensionRecord& Rec);
    void StorePictureTemporalScalableExtension(const TPictureTemporalScalableExtensionRecord& Rec);
    void StoreGopHeader(const TGopHeaderRecord& Rec);
    void StorePictureHeader(const TPictureHeaderRecord& Rec);
    void StorePictureCodingExtension(const TPictureCodingExtensionRecord& Rec);
    void StoreSequenceEnd(int32_t Ordinal);
    void StoreFileEnd();
    void StoreUserData();
    void StorePictureData();
    void StoreStreamCode(int32_t Code);

    void CheckPictureType(const THeaderRecord& Entry, int32_t Count);

    // Writes the final header into the cache being written (or the loaded one); false when it could
    // not be written.
    bool RewriteCacheHeader();
    void LoadCacheFile(const std::string& CacheName, bool AlreadyValid);

    // Current records: a parse overwrites only the fields the stream carries this time.
    TSequenceHeaderRecord FSequenceHeader{};
    TSequenceExtensionRecord FSequenceExtension{};
    TSequenceDisplayExtensionRecord FSequenceDisplayExtension{};
    TSequenceScalableExtensionRecord FSequenceScalableExtension{};
    TQuantMatrixExtensionRecord FQuantMatrixExtension{};
    TPictureDisplayExtensionRecord FPictureDisplayExtension{};
    TPictureSpatialScalableExtensionRecord FPictureSpatialScalableExtension{};
    TPictureTemporalScalableExtensionRecord FPictureTemporalScalableExtension{};
    TGopHeaderRecord FGopHeader{};
    TPictureHeaderRecord FPictureHeader{};
    TPictureCodingExtensionRecord FPictureCodingExtension{};
    int32_t FLastStartCode = 0;

    // Sequence-level state.
    int64_t FSequenceHeaderPos = 0;
    bool FFirstSequencePending = true;
    bool FFirstExtensionPending = true;
    bool FDisplayExtSeen = false;
    int32_t FRefWidth = 0;
    int32_t FDisplayWidth = 0;
    int32_t FDisplayHeight = 0;

    // User data.
    int32_t FUserDataByteIndex = 0;

    // Picture numbering: display indexes count from the pictures before the current GOP.
    int32_t FPicturesInGop = 0;
    int32_t FPicturesInStream = 0;
    bool FStartTimeCodeSet = false;

    // Cache state: the stream being written during a scan, and the first full sequence header and
    // extension loaded, from which the loader expands the short repeat entries.
    std::unique_ptr<TVobFileStream> FCacheStream;
    TSequenceHeaderRecord FFirstSequenceHeader{};
    TSequenceExtensionRecord FFirstSequenceExtension{};

    // Position of the last GOP header entry appended to the list during this parse or load; -1: none.
    int64_t FLastGopEntry = -1;

    void ResetRunState();
    void RunParse();
    TMessageFold FMessageFold;
    // The scan writes its cache to a temporary file that replaces NAME.vnf only once complete, so a
    // failed or aborted scan never leaves a cache cut short.
    std::unique_ptr<TOutputFile> FCacheOutput;
    // Why the cache could not be created or put in place, for the log line that says so.
    std::string FCacheError;

    bool OpenCacheForScan();
    // True when the stream's size or last-write time is no longer what it was at opening.
    bool StreamChangedSinceOpened() const;
    // False when some of the cache file could not be written.
    bool CloseCacheStream();
    // The file the cache is written to: the temporary one while a scan builds it.
    std::string CacheWriteName() const;
    // Puts the complete cache in place; false, with the temporary file removed, when that fails.
    bool CommitCache();
    void WriteCacheRecord(uint16_t Tag, const void* Payload, size_t Size);
    bool WritingCache() const { return FCacheStream != nullptr; }
    // The list is kept while the cache is written too: a cache that cannot be completed (a full disk)
    // then still leaves the tree, and a complete one is loaded over it.
    bool KeepingList() const { return !FSkipHeaderList; }
    bool KeepingExtended() const { return KeepingList() && FExtendedRecords; }
    void ReportProgress();
};

}  // namespace velmora
