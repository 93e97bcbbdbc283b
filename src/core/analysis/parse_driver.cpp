// ParseStream: a kept analysis or a scan, the start-code driven scan in the order of the video sequence
// syntax, and the closing statistics.
#include "analysis/header_kinds.h"
#include "analysis/m2v_stream.h"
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

TAnalysisOutcome TM2VStream::ParseStream(const TAnalysisOptions& Options, const THooks& Hooks,
                                         IAnalysisStore* Store) {
    if (!FReader) {
        return TAnalysisOutcome::Failed;  // the stream file was closed: there is nothing to read
    }
    FListing = Options.Listing;
    FFirstRunOnly = Options.FirstGopOnly;
    FKeepCutList = Options.KeepWholeCutList;
    // The hooks are the caller's: they are held only for this run.
    FHooks = Hooks;
    struct TDropHooks {
        TM2VStream& Stream;
        ~TDropHooks() { Stream.FHooks = {}; }
    } dropHooks{*this};
    RunParse(Options, Store);
    for (const std::string& line : FMessageFold.TakeFoldedLines()) {
        Log(line);
    }
    FSummary.FAborted = FAborted;
    return FAborted ? TAnalysisOutcome::Aborted : TAnalysisOutcome::Completed;
}

void TM2VStream::RunParse(const TAnalysisOptions& Options, IAnalysisStore* Store) {
    ResetRunState();
    if (Store != nullptr && Options.Cache == TCacheUse::Rewrite) {
        Store->Forget(File());
    }
    // Only a full scan is kept, and only with its header list.
    IAnalysisStore* store =
        Options.Cache != TCacheUse::Off && FListing != TListing::None && !FFirstRunOnly ? Store : nullptr;
    FAnsweredFromCache = store != nullptr && store->Load(File(), FHeaders, FSummary, FHooks);
    if (FAnsweredFromCache) {
        CheckLoadedPictures();
        CountLoadedLastPicture();
    } else {
        FRecordSink = store != nullptr ? store->BeginScan(File(), FHooks) : nullptr;
        if (FRecordSink == nullptr) {
            store = nullptr;  // the list stays in memory only
        }
        Scan();
        FRecordSink = nullptr;
        if (store != nullptr && !FAborted) {
            if (store->EndScan(FHeaders, FSummary, FHooks)) {
                CheckLoadedPictures();
            } else {
                store = nullptr;  // the summary and the list as scanned stay right
            }
        }
    }

    FCounter.FinishStatistics();

    if (store != nullptr && !FAborted) {
        store->Finish(FSummary, !FAnsweredFromCache && ChangedSinceOpened(), FHooks);
        return;
    }
    if (store != nullptr) {
        store->Abandon();  // an aborted scan leaves no cache behind
    }
    if (FSummary.FBitRate < 200000) {
        FSummary.FBitRate = 200000;
    }
    FCounter.RoundCounts();
}

void TM2VStream::Scan() {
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
                    // Abort is also honoured here, so a stream with one sequence header stops at the
                    // next GOP rather than at its end.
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
                } else if (FSummary.FGopCount == 0 && ++picturesWithoutGop >= kPicturesPerYieldWithoutGop) {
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
            } while ((r.PeekBits(8) == kind::PictureStart || r.PeekBits(8) == kind::GopHeader) && !r.FEof);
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

    Store(kind::FileEnd);
    FSummary.FPanScan = IsPanScan();
    FCounter.FinishScan();
}

}  // namespace velmora
