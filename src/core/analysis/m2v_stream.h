// The analyser: one object per analysed stream file. Create it on a file and call ParseStream once with
// the options and hooks of the run; then read its summary, header list and foreign blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_options.h"
#include "analysis/analysis_store.h"
#include "analysis/header_kinds.h"
#include "analysis/header_list.h"
#include "analysis/message_fold.h"
#include "analysis/picture_counter.h"
#include "analysis/records.h"
#include "analysis/stream_summary.h"
#include "common/hooks.h"
#include "io/file_bit_stream.h"
#include "text/time_code.h"

namespace velmora {

// Cut-list entries kept when the whole list is not wanted (KeepWholeCutList false).
inline constexpr size_t kCutListHead = 1000;

class TM2VStream {
  public:
    // Opens the reader over FileName; throws EParserFileException when it cannot be opened or read.
    explicit TM2VStream(const std::string& FileName);
    TM2VStream(const TM2VStream&) = delete;
    TM2VStream& operator=(const TM2VStream&) = delete;

    // Analyses the stream once: from the store's kept analysis when the options use one and it is valid,
    // else by a scan whose records the store keeps. Without a store the options' cache use is ignored.
    // Failed: the stream file was closed before.
    TAnalysisOutcome ParseStream(const TAnalysisOptions& Options, const THooks& Hooks = {},
                                 IAnalysisStore* Store = nullptr);
    void CloseFile();

    const TStreamSummary& Summary() const { return FSummary; }
    const THeaderList& Headers() const { return FHeaders; }
    // The blocks of non-video data found, in file order (only the head when the cut list was cut short).
    const std::vector<TDataBlock>& ForeignBlocks() const { return FUnformattedBlocks; }
    const std::string& FileName() const { return FFileName; }
    // The stream file as it was opened: what a kept analysis describes.
    TAnalysedFile File() const { return {FFileName, FSummary.FFileSize, FLastWriteTime}; }
    int64_t HeaderCount() const { return FHeaders.size(); }
    // True when the last run was answered from a kept analysis, without a scan.
    bool AnsweredFromCache() const { return FAnsweredFromCache; }

  private:
    std::string FFileName;
    std::unique_ptr<TFileBitStream> FReader;
    // Last-write time at opening (a 64-bit file time): with the file size, what a kept analysis describes.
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
    TListing FListing = TListing::None;
    bool FFirstRunOnly = false;
    bool FAborted = false;
    bool FKeepCutList = true;
    // Takes the records of a scan whose analysis a store keeps; nullptr otherwise.
    IRecordSink* FRecordSink = nullptr;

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

    // Stores a parsed header of kind Kind: to the record sink when one takes the scan's records and the
    // kind is kept in every listing, and to the header list when the run's listing keeps the kind.
    // Returns the list position, or -1 when it is not listed. Inline, so that a run that keeps nothing
    // (Quick) pays one test per header.
    int64_t Store(int32_t Kind, const void* Record, size_t Size) {
        const TListing listing = ListingOf(Kind);
        if (FRecordSink == nullptr && FListing < listing) {
            return -1;
        }
        return StoreKept(Kind, listing, Record, Size);
    }
    template <class T>
    int64_t Store(int32_t Kind, const T& Record) {
        return Store(Kind, &Record, sizeof Record);
    }
    // An entry without a record: user data, picture data, the end of the file.
    int64_t Store(int32_t Kind) { return Store(Kind, nullptr, 0); }
    // A start code of the system layer: listed in the extended listing only, whatever its value.
    void StoreStreamCode(int32_t Code);
    int64_t StoreKept(int32_t Kind, TListing Listing, const void* Record, size_t Size);
    // The least listing that keeps a header kind. The sequence, GOP and picture headers with their main
    // extensions, the sequence end and the file end are kept by every listing and by a kept analysis.
    static constexpr TListing ListingOf(int32_t Kind) {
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

    // Reports a picture of an undefined coding type; GopEntry is the list position of the GOP header it
    // belongs to, or -1.
    void CheckPictureType(const THeaderRecord& Entry, int64_t GopEntry);
    // The same for every picture of a list that was loaded rather than scanned.
    void CheckLoadedPictures();
    // A loaded list's last picture stands for the last one scanned in the frame-count rule.
    void CountLoadedLastPicture();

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

    // Position of the last GOP header entry appended to the list during this parse; -1: none.
    int64_t FLastGopEntry = -1;
    TMessageFold FMessageFold;

    void ResetRunState();
    void RunParse(const TAnalysisOptions& Options, IAnalysisStore* Store);
    void Scan();
    void ReportProgress();
    // True when the stream's size or last-write time is no longer what it was at opening.
    bool ChangedSinceOpened() const;
};

}  // namespace velmora
