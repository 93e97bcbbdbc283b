// Fuzz target: any byte sequence as the analysis cache of a small stream. The header's magic, stamp
// and size fields are set to match the stream, so the analyser trusts the file and every record path
// of the loader is reached; then every view is read.
#include <algorithm>
#include <vector>

#include "analysis/m2v_stream.h"
#include "analysis_views.h"
#include "cache/analysis_cache.h"
#include "cache/cache_format.h"
#include "cache/cache_header.h"
#include "common/progress_sink.h"
#include "io/vob_file_stream.h"
#include "settings/processing_mode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora;
    // Written once: rewriting it would change the last-write time the stamp is compared with.
    static const std::string path = [] {
        const std::string p = (fuzz::ScratchFolder() / "stream.m2v").string();
        static const uint8_t kStream[] = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x23,
                                          0x3A, 0x98, 0x20, 0xE0, 0x00, 0x00, 0x01, 0xB7};
        fuzz::WriteFile(p, kStream, sizeof kStream);
        return p;
    }();
    try {
        TM2VStream stream(path);
        TProgressValues bar;
        const THooks hooks = fuzz::QuietHooks(&bar);
        // A shorter input is the start of a header whose other bytes are zero.
        std::vector<uint8_t> file(data, data + size);
        file.resize(std::max<size_t>(size, cache::kHeaderSize));
        cache::TCacheHeader header;
        std::copy_n(file.begin(), cache::kHeaderSize, header.Bytes.begin());
        std::copy(cache::kMagic.begin(), cache::kMagic.end(), header.Bytes.begin());
        const TAnalysedFile analysed = stream.File();
        header.Put<uint64_t>(cache::offset::Stamp, CacheStamp(analysed.LastWriteTime, analysed.Size));
        header.Put<uint32_t>(cache::offset::FileSizeBlocks,
                             static_cast<uint32_t>(analysed.Size / kReaderBufferSize));
        std::copy(header.Bytes.begin(), header.Bytes.end(), file.begin());
        const std::string cacheName = CacheFileName(path);
        fuzz::WriteFile(cacheName, file.data(), file.size());

        const int64_t pageSize = size % 3 == 0 ? 7 : 200;
        if (size % 2 == 1) {
            // The reload at the end of a scan, with its own progress steps.
            THeaderList headers;
            TStreamSummary summary;
            LoadAnalysisCache(cacheName, headers, summary, hooks, true);
            fuzz::ReadAllViews(headers, summary, path, pageSize);
        } else {
            TAnalysisCache cache;
            stream.ParseStream(AnalysisOptionsForMode(kShowTreeMode), hooks, &cache);
            stream.CloseFile();
            fuzz::ReadAllViews(stream.Headers(), stream.Summary(), path, pageSize);
        }
    } catch (const EParserFileException&) {
        // Another process holds the stream: nothing to test this time.
    } catch (const EVOBException&) {
        // The scratch folder could not hold the cache.
    }
    return 0;
}
