// The analysis cache: the loader of its records, and the store that decides between a load and a scan
// that writes a new cache.
#include "cache/analysis_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "analysis/header_kinds.h"
#include "analysis/records.h"
#include "cache/cache_block_reader.h"
#include "cache/cache_header.h"
#include "cache/cache_writer.h"
#include "io/file_handle.h"
#include "io/vob_file_stream.h"
#include "text/rounding.h"

namespace velmora {

namespace {

int64_t SizeOf(int Fd) {
    struct stat info {};
    return ::fstat(Fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

// Back-fills the nearest earlier sequence header's Ordinal with this GOP header's number, so that
// each sequence header shows the GOP it introduces.
void BackFillOrdinal(THeaderList& headers, int64_t sequenceEntry, int64_t gopEntry) {
    if (sequenceEntry < 0) {
        return;
    }
    const int64_t ordinal = headers[gopEntry].As<TGopHeaderRecord>().gop_number;
    std::span<uint8_t> data = headers.MutableData(sequenceEntry);
    constexpr size_t at = offsetof(TSequenceHeaderRecord, Ordinal);
    if (data.size() >= at + sizeof ordinal) {
        std::memcpy(data.data() + at, &ordinal, sizeof ordinal);
    }
}

// Sets the progress up for a load of Pictures pictures: the scan took the first 85 % of the bar.
void StartLoadProgress(IProgressSink* progress, double pictures, int64_t loadStart, bool afterScan) {
    if (progress == nullptr) {
        return;
    }
    if (afterScan) {
        progress->SetMin(0);
        progress->SetPosition(0);
        progress->SetMax(static_cast<int64_t>(pictures));
        progress->SetPosition(loadStart);
    } else {
        progress->SetMax(static_cast<int64_t>(pictures));
        progress->SetMin(loadStart);
        progress->SetPosition(loadStart);
    }
}

// Loads Header and the records that follow it in the cache file Fd of FileSize bytes.
void LoadRecords(int Fd, int64_t FileSize, const cache::TCacheHeader& Header, THeaderList& Headers,
                 TStreamSummary& Summary, const THooks& Hooks, bool AfterScan) {
    Headers.Clear();
    ApplyCacheHeader(Summary, Header);
    const double pictures = Header.Get<int32_t>(cache::offset::PictureCount);
    const int64_t loadStart = RoundHalfEven(0.85 * pictures);
    IProgressSink* const progress = Hooks.Progress;
    StartLoadProgress(progress, pictures, loadStart, AfterScan);

    // Typical records are a picture header or coding extension; an estimate from the file size spares
    // the list its copies while it grows (a wrong guess only costs a copy or unused address space).
    if (FileSize > cache::kHeaderSize) {
        Headers.Reserve((FileSize - cache::kHeaderSize) / 56 + 16);
    }
    TCacheBlockReader records(Fd, FileSize, cache::kHeaderSize);
    // The first full sequence header and extension, from which the short repeat entries are expanded.
    TSequenceHeaderRecord firstSequenceHeader{};
    TSequenceExtensionRecord firstSequenceExtension{};
    bool sequenceHeaderPending = true;
    bool sequenceExtensionPending = true;
    // The nearest sequence header before a GOP header is the last one appended; keeping its position
    // avoids a backward search per GOP.
    int64_t lastSequenceEntry = -1;
    int64_t gops = 0;
    int64_t sequenceHeaders = 0;
    uint8_t spanning[kHeaderDataSize];  // a record across two blocks or cut short
    for (;;) {
        uint16_t tag = 0;
        const int32_t tagBytes = records.Read(&tag, sizeof tag);
        if (tagBytes <= 0) {
            break;
        }
        if (tagBytes < static_cast<int32_t>(sizeof tag)) {
            tag &= 0xFF;  // a lone last byte: what was read, the rest zero
        }
        const cache::TRecordFormat* format = cache::FindTag(tag);
        if (format == nullptr) {
            Headers.AppendEmpty(tag);
            Hooks.ShowMessageBox("Incorrect cache file. Error code: " + std::to_string(tag));
            break;
        }
        const int size = format->Payload;
        const uint8_t* payload = records.Take(size);
        if (payload == nullptr) {
            // A record cut short by the end of the file keeps what was read; the rest reads as zero.
            const int32_t got = records.Read(spanning, size);
            std::memset(spanning + got, 0, static_cast<size_t>(size - got));
            payload = spanning;
        }
        switch (tag) {
            case cache::tag::RepeatSequenceHeader:
                ++sequenceHeaders;
                lastSequenceEntry =
                    Headers.Append(kind::SequenceHeader, &firstSequenceHeader, cache::kSequenceHeaderPayload);
                break;
            case cache::tag::RepeatSequenceExtension:
                Headers.Append(kind::SequenceExtension, firstSequenceExtension);
                break;
            case cache::tag::SequenceHeader:
                ++sequenceHeaders;
                lastSequenceEntry = Headers.Append(kind::SequenceHeader, payload, size);
                if (sequenceHeaderPending) {
                    sequenceHeaderPending = false;
                    std::memcpy(&firstSequenceHeader, payload, size);
                }
                break;
            case cache::tag::SequenceExtension:
                Headers.Append(kind::SequenceExtension, payload, size);
                if (sequenceExtensionPending) {
                    sequenceExtensionPending = false;
                    std::memcpy(&firstSequenceExtension, payload, size);
                }
                break;
            case cache::tag::GopHeader: {
                const int64_t at = Headers.Append(kind::GopHeader, payload, size);
                ++gops;
                BackFillOrdinal(Headers, lastSequenceEntry, at);
                // The cache header has no drop-frame byte: without this, every run answered from the
                // cache would show a drop-frame stream as "Non-drop frame".
                if (Headers[at].As<TGopHeaderRecord>().drop_frame_flag == 1) {
                    Summary.FDropFrame = true;
                }
                break;
            }
            case cache::tag::PictureHeader: {
                const int64_t at = Headers.Append(kind::PictureHeader, payload, size);
                if (progress != nullptr) {
                    const int64_t n = Headers[at].As<TPictureHeaderRecord>().display_index;
                    const int64_t q = loadStart + RoundHalfEven(0.15 * static_cast<double>(n));
                    if (std::llabs(n - progress->Position()) > 100 && q <= progress->Max()) {
                        progress->SetPosition(q);
                    }
                }
                break;
            }
            default:
                Headers.Append(format->Kind, payload, size);
                break;
        }
    }
    // The cache header has no field for these counts: they are those of the list.
    Summary.FGopCount = gops;
    Summary.FSequenceHeaderCount = sequenceHeaders;
}

}  // namespace

std::string CacheFileName(const std::string& StreamFileName) {
    return StreamFileName + ".vnf";
}

bool LoadAnalysisCache(const std::string& FileName, THeaderList& Headers, TStreamSummary& Summary,
                       const THooks& Hooks, bool AfterScan) {
    std::error_code ec;
    if (!std::filesystem::exists(FileName, ec)) {
        return false;
    }
    Headers.Clear();
    TVobFileStream file(FileName, TVobFileStream::kModeRead, false);
    cache::TCacheHeader header;
    if (file.Read(header.Bytes.data(), cache::kHeaderSize) < cache::kHeaderSize) {
        return false;
    }
    LoadRecords(file.Handle(), SizeOf(file.Handle()), header, Headers, Summary, Hooks, AfterScan);
    return true;
}

TAnalysisCache::TAnalysisCache() = default;
TAnalysisCache::~TAnalysisCache() = default;

void TAnalysisCache::Forget(const TAnalysedFile& File) {
    std::error_code ec;
    std::filesystem::remove(CacheFileName(File.Name), ec);
}

bool TAnalysisCache::Load(const TAnalysedFile& File, THeaderList& Headers, TStreamSummary& Summary,
                          const THooks& Hooks) {
    FFile = File;
    const std::string name = CacheFileName(File.Name);
    // A link at the cache's name is never followed: the cache is a name the program makes up.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(name, ec))) {
        return false;
    }
    try {
        TVobFileStream file(name, TVobFileStream::kModeRead, false);
        cache::TCacheHeader header;
        if (file.Read(header.Bytes.data(), cache::kHeaderSize) < cache::kHeaderSize ||
            !HeaderDescribes(header, File)) {
            return false;
        }
        LoadRecords(file.Handle(), SizeOf(file.Handle()), header, Headers, Summary, Hooks, false);
        FLoadedHeader = header;
        return true;
    } catch (const EVOBException&) {
        return false;
    }
}

IRecordSink* TAnalysisCache::BeginScan(const TAnalysedFile& File, const THooks& Hooks) {
    FFile = File;
    FWriter = std::make_unique<TCacheWriter>(CacheFileName(File.Name), File.Name);
    if (!FWriter->Made()) {
        const std::string reason = FWriter->Reason();
        FWriter.reset();
        ReportNotWritten(reason, Hooks);
        return nullptr;
    }
    return FWriter.get();
}

bool TAnalysisCache::EndScan(THeaderList& Headers, TStreamSummary& Summary, const THooks& Hooks) {
    if (!FWriter->EndRecords()) {
        // A cache cut short (a full disk) is never put in place.
        FWriter.reset();
        ReportNotWritten("", Hooks);
        return false;
    }
    // Read back as a later run will load it: repeated sequence headers as copies of the first, the
    // summary through the header's fields.
    const cache::TCacheHeader header = BuildCacheHeader(Summary, FFile.LastWriteTime, true);
    LoadRecords(FWriter->Fd(), FWriter->Size(), header, Headers, Summary, Hooks, true);
    return true;
}

void TAnalysisCache::Finish(const TStreamSummary& Summary, bool Changed, const THooks& Hooks) {
    const cache::TCacheHeader header = BuildCacheHeader(Summary, FFile.LastWriteTime, true);
    if (FWriter) {
        if (Changed) {
            // The records describe bytes that are no longer all there.
            FWriter.reset();
            Hooks.Log(logkind::Error, FFile.Name + " changed during the analysis; the cache was not written",
                      colour::DarkRed);
            return;
        }
        if (!FWriter->Commit(header)) {
            ReportNotWritten(FWriter->Reason(), Hooks);
        }
        FWriter.reset();
        return;
    }
    // The statistics that follow a load may differ from those the scan left (the frame-count rule sees
    // less of the picture history): the loaded cache takes the final ones.
    if (FLoadedHeader && FLoadedHeader->Bytes != header.Bytes) {
        const TFileHandle file(::open(CacheFileName(FFile.Name).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.IsOpen()) {
            (void)file.WriteAllAt(header.Bytes.data(), cache::kHeaderSize, 0);
        }
    }
}

void TAnalysisCache::Abandon() {
    FWriter.reset();
}

void TAnalysisCache::ReportNotWritten(const std::string& Reason, const THooks& Hooks) const {
    const std::string reason = Reason.empty() ? "" : " (" + Reason + ")";
    Hooks.Log(logkind::Error,
              "The analysis cache " + CacheFileName(FFile.Name) + " could not be written" + reason +
                  "; the header list is kept in memory.",
              colour::DarkRed);
}

}  // namespace velmora
