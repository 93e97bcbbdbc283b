// The analyser object: construction, the yield hook, start-code operations and the checks of a list that
// was loaded rather than scanned.
#include "analysis/m2v_stream.h"

#include "analysis/header_kinds.h"

namespace velmora {

// Size and last-write time are taken at opening; ChangedSinceOpened and File() compare against
// them.
TM2VStream::TM2VStream(const std::string& FileName)
    : FFileName(FileName), FReader(std::make_unique<TFileBitStream>(FileName, kReaderBufferSize)) {
    FSummary.FFileSize = FReader->FileSize();
    FLastWriteTime = FReader->GetLastWriteTime();
}

// After this ChangedSinceOpened answers false, since it needs a reader.
void TM2VStream::CloseFile() {
    FReader.reset();
}

void TM2VStream::Yield() {
    // FAborted is never cleared here: a later false answer does not undo an abort.
    if (FHooks.Yield()) {
        FAborted = true;
    }
}

bool TM2VStream::IsPanScan() const {
    // True only for aspect ratio code 2 with a display width of 540 and a reference width of 704
    // or 720.
    return FSummary.FAspectRatio == 2 && FDisplayWidth != 0 && FDisplayHeight != 0 && FDisplayWidth == 540 &&
           (FRefWidth == 704 || FRefWidth == 720);
}

bool TM2VStream::ChangedSinceOpened() const {
    return FReader &&
           (FReader->FileSize() != FSummary.FFileSize || FReader->GetLastWriteTime() != FLastWriteTime);
}

bool TM2VStream::NextStartCode() {
    // Searches for the 24-bit start code prefix 0x000001; the result is inverted so that true
    // means none was found.
    return !FReader->FindPattern(1, 24);
}

uint32_t TM2VStream::SkipToNextStartCode() {
    const int64_t start = FReader->Position();
    NextStartCode();
    // The number of bytes passed over on the way to the next prefix.
    return static_cast<uint32_t>(FReader->Position() - start);
}

void TM2VStream::CheckPictureType(const THeaderRecord& Entry, int64_t GopEntry) {
    if (!FHooks.OnLog) {
        return;
    }
    const TPictureHeaderRecord rec = Entry.As<TPictureHeaderRecord>();
    // Coding types 1 to 3 pass silently; the message fold caps how often an unknown type is
    // reported.
    if ((rec.picture_coding_type >= 1 && rec.picture_coding_type <= 3) ||
        !FMessageFold.Admit(TMessageKind::UnknownFrameType)) {
        return;
    }
    // A picture before any GOP header is reported with GOP number -1.
    const int32_t gop = GopEntry < 0 ? -1 : FHeaders[GopEntry].As<TGopHeaderRecord>().gop_number;
    Log("Unknown Frame Type! GOP Number: " + std::to_string(gop) +
        ", File Position: " + std::to_string(rec.file_position));
}

void TM2VStream::CheckLoadedPictures() {
    if (!FHooks.OnLog) {
        return;
    }
    int64_t gopEntry = -1;
    for (int64_t i = 0; i < FHeaders.size(); ++i) {
        const int32_t entryKind = FHeaders.Kind(i);
        if (entryKind == kind::GopHeader) {
            gopEntry = i;
        } else if (entryKind == kind::PictureHeader) {
            CheckPictureType(FHeaders[i], gopEntry);
        }
    }
}

void TM2VStream::CountLoadedLastPicture() {
    // The list's last picture header and coding extension are the current records, as after the scan
    // that wrote it; the search back stops at them.
    bool header = false;
    bool extension = false;
    // Searching backwards, the loop ends as soon as both the last picture header and the last
    // coding extension are found.
    for (int64_t i = FHeaders.size() - 1; i >= 0 && !(header && extension); --i) {
        const int32_t entryKind = FHeaders.Kind(i);
        if (entryKind == kind::PictureHeader && !header) {
            FPictureHeader = FHeaders[i].As<TPictureHeaderRecord>();
            header = true;
        } else if (entryKind == kind::PictureCodingExtension && !extension) {
            FPictureCodingExtension = FHeaders[i].As<TPictureCodingExtensionRecord>();
            extension = true;
        }
    }
    // Feeds the counter those last records, so the frame-count rule continues as it would after a
    // scan.
    FCounter.PictureHeader(FPictureHeader.picture_coding_type);
    FCounter.FieldFlags(FPictureCodingExtension.top_field_first, FPictureCodingExtension.repeat_first_field);
}

}  // namespace velmora
