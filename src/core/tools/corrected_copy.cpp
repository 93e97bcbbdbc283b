/*
 * Writes a copy of a source file with the given foreign data blocks cut out. It turns the blocks
 * into the byte ranges between them and hands those ranges to WriteRanges. SaveCorrected checks
 * the source size and every block before anything is written, and SaveCorrectedWithLog turns the
 * resulting status into one log line.
 */
#include "tools/corrected_copy.h"

#include <vector>

#include "tools/file_copy.h"

namespace velmora {

TToolStatus SaveCorrected(const std::string& Source, std::span<const TDataBlock> Blocks,
                          const std::string& FileName, int64_t AnalysedSize) {
    if (Blocks.empty()) {
        return TToolStatus::NothingToDo(Source + " holds no foreign data; nothing written.");
    }
    TRangeCopier source(Source);
    if (TToolStatus usable = source.RequireSize(AnalysedSize); !usable) {
        return usable;
    }
    // The kept stretches: everything between the blocks, then the rest of the file.
    std::vector<TByteRange> kept;
    kept.reserve(Blocks.size() + 1);
    int64_t next = 0;
    for (const TDataBlock& block : Blocks) {
        // Blocks must come in ascending, non-overlapping order and fit the file. The end test is
        // written as Position > size - Length so that Position + Length cannot overflow.
        if (block.Position < next || block.Length < 0 ||
            block.Position > source.SourceSize() - block.Length) {
            return TToolStatus::Failure("the foreign data block at byte " + std::to_string(block.Position) +
                                        " (" + std::to_string(block.Length) + " bytes) does not fit " +
                                        Source + " (was it changed since it was analysed?)");
        }
        // Adjacent blocks leave no empty range between them. For blocks at 100 (20 bytes) and 150
        // (10 bytes) in a 1000-byte file, the kept ranges are 0 to 100, 120 to 150 and 160 to
        // 1000.
        if (block.Position > next) {
            kept.push_back({next, block.Position - next});
        }
        next = block.Position + block.Length;
    }
    kept.push_back({next, source.SourceSize() - next});
    return WriteRanges(source, FileName, kept);
}

namespace {

bool LogSaved(const TToolStatus& status, const std::string& FileName, size_t Blocks, const THooks& Hooks) {
    if (status.Unchanged) {
        Hooks.Log(logkind::Information, status.Reason, colour::Blue);
    } else if (status) {
        Hooks.Log(logkind::Information,
                  "Corrected file " + FileName + " is saved: " + std::to_string(Blocks) +
                      " blocks of foreign data removed.",
                  colour::Blue);
    } else {
        Hooks.Log(logkind::Error, "Corrected file " + FileName + " is not saved: " + status.Reason + "!",
                  colour::Red);
    }
    return status.Ok;
}

}  // namespace

bool SaveCorrectedWithLog(const std::string& Source, std::span<const TDataBlock> Blocks,
                          const std::string& FileName, const THooks& Hooks, int64_t AnalysedSize) {
    return LogSaved(SaveCorrected(Source, Blocks, FileName, AnalysedSize), FileName, Blocks.size(), Hooks);
}

}  // namespace velmora
