// ParseStream: the cache decision, the start-code driven scan in the order of the video sequence
// syntax, and the closing statistics.
#include <cmath>
#include <filesystem>
#include <system_error>

#include "analysis/header_kinds.h"
#include "analysis/m2v_stream.h"
#include "io/output_file.h"
#include "io/vob_file_stream.h"
#include "text/rounding.h"

namespace velmora {

namespace {
// Pictures between two yields while no GOP header has come (about ten seconds of video at 25 fps).
constexpr int kPicturesPerYieldWithoutGop = 256;
}  // namespace

void TM2VStream::ResetRunState() {
    FAborted = false;
    FSummary.FGopCount = 0;
    FSummary.FSequenceHeaderCount = 0;
    FSummary.FSequenceEndCount = 0;
    FSummary.FPictureCount = 0;
    FSummary.FFieldCount = 0;
    FSummary.FDisplayedFrames = 0;
    FSummary.FFrameCount = 0;
    FPicturesInGop = 0;
    FPicturesInStream = 0;
    FSummary.FMaxBitRate = 0;
    FSummary.FMinBitRate = 0;
    FSummary.FBitRateSum = 0;
    FUnformattedBlocks.clear();
    FSummary.FUnformattedCount = 0;
    FFirstSequencePending = true;
    FFirstExtensionPending = true;
    FSummary.FPanScan = false;
    FDisplayExtSeen = false;
    FRefWidth = 0;
    FDisplayWidth = 0;
    FDisplayHeight = 0;
    FCounter.StartRun();
}

void TM2VStream::ReportProgress() {
    if (FHooks.Progress == nullptr) {
        return;
    }
    const int64_t p = RoundHalfEven(static_cast<double>(FReader->FRefillCount) * 0.85);
    if (p <= FHooks.Progress->Max()) {
        FHooks.Progress->SetPosition(p);
    }
}

TAnalysisOutcome TM2VStream::ParseStream(const TAnalysisOptions& Options, const THooks& Hooks) {
    if (!FReader) {
        return TAnalysisOutcome::Failed;  // the stream file was closed: there is nothing to read
    }
    FQuickMode = Options.Listing == TListing::None;
    FExtendedRecords = Options.Listing == TListing::Extended;
    FUseCache = Options.Cache != TCacheUse::Off;
    FFirstRunOnly = Options.FirstGopOnly;
    FKeepCutList = Options.KeepWholeCutList;
    if (Options.Cache == TCacheUse::Rewrite) {
        std::error_code ec;
        std::filesystem::remove(CacheFileName(), ec);
    }
    // The hooks are the caller's: they are held only for this run.
    FHooks = Hooks;
    struct TDropHooks {
        TM2VStream& Stream;
        ~TDropHooks() { Stream.FHooks = {}; }
    } dropHooks{*this};
    RunParse();
    for (const std::string& line : FMessageFold.TakeFoldedLines()) {
        Log(line);
    }
    FSummary.FAborted = FAborted;
    return FAborted ? TAnalysisOutcome::Aborted : TAnalysisOutcome::Completed;
}

void TM2VStream::RunParse() {
    FSkipHeaderList = false;
    ResetRunState();
    if (FQuickMode) {
        FUseCache = false;
        FSkipHeaderList = true;
    }

    // A read-only folder or a full disk must not leave the tree empty: the list stays in memory.
    const auto reportCacheNotWritten = [this] {
        if (FHooks.OnLog) {
            const std::string reason = FCacheError.empty() ? "" : " (" + FCacheError + ")";
            Log("The analysis cache " + CacheFileName() + " could not be written" + reason +
                "; the header list is kept in memory.");
        }
    };
    bool alreadyValid = false;
    FCacheError.clear();
    if (FUseCache && !FFirstRunOnly) {
        alreadyValid = IsCacheValid();
        if (!alreadyValid && !OpenCacheForScan()) {
            FUseCache = false;
            reportCacheNotWritten();
        }
    }

    FAnsweredFromCache = alreadyValid;
    if (!alreadyValid) {
        TFileBitStream& r = *FReader;
        if (FHooks.Progress != nullptr) {
            FHooks.Progress->SetMin(0);
            FHooks.Progress->SetMax(r.FileSize() / kReaderBufferSize);
            FHooks.Progress->SetPosition(0);
        }
        int gopsSinceYield = 0;
        int picturesWithoutGop = 0;
        bool stopNow = false;
        NextStartCode();
        do {
            ParseSequenceHeader();
            ParseSequenceExtension();
            do {
                ParseExtensionsAndUserData(0);
                do {
                    if (r.PeekBits(8) == kind::GopHeader) {
                        // Abort is also honoured here, so a stream with one sequence header stops at
                        // the next GOP rather than at its end.
                        if (FAborted) {
                            stopNow = true;
                            break;
                        }
                        ParseGopHeader();
                        ParseExtensionsAndUserData(1);
                        if (++gopsSinceYield >= 10) {
                            Yield();
                            gopsSinceYield = 1;
                        }
                    } else if (FSummary.FGopCount == 0 &&
                               ++picturesWithoutGop >= kPicturesPerYieldWithoutGop) {
                        // A stream without GOP headers never reaches the yield above: yield every so
                        // many pictures instead, so that progress moves and Abort ends the scan.
                        picturesWithoutGop = 0;
                        ReportProgress();
                        Yield();
                        if (FAborted) {
                            stopNow = true;
                            break;
                        }
                    }
                    ParsePictureHeader();
                    ParsePictureCodingExtension();
                    ParseExtensionsAndUserData(2);
                    SkipSlices();
                } while ((r.PeekBits(8) == kind::PictureStart || r.PeekBits(8) == kind::GopHeader) &&
                         !r.FEof);
                if (stopNow || r.FEof || FFirstRunOnly) {
                    break;
                }
                if (r.PeekBits(8) != kind::SequenceEnd) {
                    ParseSequenceHeader();
                    ParseSequenceExtension();
                }
                ReportProgress();
            } while (r.PeekBits(8) != kind::SequenceEnd && !r.FEof && !FAborted);
            if (stopNow || FFirstRunOnly) {
                break;
            }
            // An aborted run ends on whatever code came; only a real sequence end code is counted.
            if (!r.FEof && (!FAborted || r.PeekBits(8) == kind::SequenceEnd)) {
                ParseSequenceEnd();
            }
        } while (!r.FEof && !FAborted);

        StoreFileEnd();
        FSummary.FPanScan = IsPanScan();
        FCounter.FinishScan();
        if (FUseCache && FCacheStream && !FFirstRunOnly && !FAborted) {
            if (CloseCacheStream()) {
                RewriteCacheHeader();
                LoadCacheFile(CacheWriteName(), false);
            } else {
                // A cache cut short is never put in place; the summary stays right.
                FCacheOutput.reset();
                FUseCache = false;
                reportCacheNotWritten();
            }
        }
    } else {
        LoadCacheFile(CacheFileName(), true);
        // The frame-count rule looks at the last picture loaded, as at the last one scanned.
        FCounter.PictureHeader(FPictureHeader.picture_coding_type);
        FCounter.FieldFlags(FPictureCodingExtension.top_field_first,
                            FPictureCodingExtension.repeat_first_field);
    }

    FCounter.FinishStatistics();

    if (FUseCache && !FFirstRunOnly && !FAborted) {
        CloseCacheStream();
        const bool writing = FCacheOutput != nullptr;
        if (writing && StreamChangedSinceOpened()) {
            // The records describe bytes that are no longer all there: such a cache is never put
            // in place. The list and summary of what was read stay.
            FCacheOutput.reset();
            Log(FFileName + " changed during the analysis; the cache was not written");
            return;
        }
        const bool rewritten = RewriteCacheHeader();
        if (writing && !(rewritten && CommitCache())) {
            reportCacheNotWritten();
        }
        FCacheOutput.reset();
        return;
    }
    CloseCacheStream();
    FCacheOutput.reset();  // an aborted scan leaves no cache behind
    if (FSummary.FBitRate < 200000) {
        FSummary.FBitRate = 200000;
    }
    FCounter.RoundCounts();
}

}  // namespace velmora
