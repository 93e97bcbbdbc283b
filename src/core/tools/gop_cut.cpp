#include "tools/gop_cut.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "analysis/header_kinds.h"
#include "text/time_code.h"
#include "tools/cut_positions.h"
#include "tools/overwrite_rule.h"
#include "tools/picture_entries.h"
#include "tools/piece_writer.h"

namespace velmora {

namespace {

// A whole folder of failures (say, a read-only one) would otherwise flood the log with one line per GOP.
constexpr int64_t kListedFailures = 10;

// Puts the caller's progress display back as it was when the cut started.
class TProgressRestore {
  public:
    explicit TProgressRestore(IProgressSink* progress) : FProgress(progress) {
        if (FProgress != nullptr) {
            FMax = FProgress->Max();
            FMin = FProgress->Min();
            FPosition = FProgress->Position();
        }
    }
    ~TProgressRestore() {
        if (FProgress != nullptr) {
            FProgress->SetPosition(0);
            FProgress->SetMax(FMax);
            FProgress->SetMin(FMin);
            FProgress->SetPosition(FPosition);
        }
    }
    TProgressRestore(const TProgressRestore&) = delete;
    TProgressRestore& operator=(const TProgressRestore&) = delete;

  private:
    IProgressSink* FProgress;
    int64_t FMax = 0, FMin = 0, FPosition = 0;
};

std::string PadNumber(int64_t value) {
    // Numbers past 32 bits already have more than five digits.
    return value <= UINT32_MAX ? ZeroPad(static_cast<uint32_t>(value), 5) : std::to_string(value);
}

// A GOP starts at the first picture after a GOP header; user data, extensions and foreign codes listed
// between the two do not hide it.
class TGopStarts {
  public:
    bool Next(const THeaderList& headers, int64_t i) {
        if (headers.Kind(i) == kind::GopHeader) {
            FAfterGop = true;
        } else if (IsPictureEntry(headers[i])) {
            const bool start = FAfterGop;
            FAfterGop = false;
            return start;
        }
        return false;
    }

  private:
    bool FAfterGop = false;
};

// The last GOP runs to the end of the file, as if a GOP header and a picture at the file's size stood
// after the list: that picture, at entry size() + 1, is the end bound of the last piece.
int64_t EndMarkerEntry(const THeaderList& headers) {
    return headers.size() + 1;
}

// The pieces a cut writes: one per GOP start, each running to the next start or the end marker.
int64_t CountPieces(const THeaderList& headers) {
    TGopStarts starts;
    int64_t count = 0;
    for (int64_t i = 0; i < headers.size(); ++i) {
        count += starts.Next(headers, i) ? 1 : 0;
    }
    return count;
}

struct TGopBound {
    int64_t Entry;     // the picture entry that starts the GOP
    int64_t Position;  // where its piece begins
};

// The cut positions of the GOP starts of headers and, last, the end marker's, the file's size; false
// when the file does not hold the start codes the list describes.
bool FindGopBounds(const std::string& fileName, int64_t fileSize, const THeaderList& headers,
                   std::vector<TGopBound>& bounds) {
    TCutPositions positions(fileName, headers);
    TGopStarts starts;
    for (int64_t i = 0; i < headers.size(); ++i) {
        if (!starts.Next(headers, i)) {
            continue;
        }
        const std::optional<int64_t> position = positions.At(i);
        if (!position) {
            return false;
        }
        bounds.push_back({i, *position});
    }
    bounds.push_back({EndMarkerEntry(headers), fileSize});
    return true;
}

}  // namespace

std::string GopPieceName(const std::string& FileName, int64_t Number) {
    return GopPieceName(FileName, Number, std::filesystem::path(FileName).parent_path().string());
}

std::string GopPieceName(const std::string& FileName, int64_t Number, const std::string& Folder) {
    const std::filesystem::path path(FileName);
    std::string name = path.stem().string() + "_GOP" + PadNumber(Number) + path.extension().string();
    return (std::filesystem::path(Folder) / name).string();
}

std::optional<std::string> ExistingGopPiece(const std::string& FileName, const THeaderList& Headers,
                                            const std::string& Folder) {
    TGopStarts starts;
    int64_t pieces = 0;
    for (int64_t i = 0; i < Headers.size(); ++i) {
        pieces += starts.Next(Headers, i) ? 1 : 0;
    }
    const std::string folder =
        Folder.empty() ? std::filesystem::path(FileName).parent_path().string() : Folder;
    for (int64_t number = 1; number <= pieces; ++number) {
        std::string name = GopPieceName(FileName, number, folder);
        if (TargetExists(name)) {
            return name;
        }
    }
    return std::nullopt;
}

TGopCutResult CutAllGops(const std::string& FileName, int64_t FileSize, const THeaderList& Headers,
                         const THooks& Hooks, int64_t MaxPieces) {
    TGopCutOptions options;
    options.MaxPieces = MaxPieces;
    return CutAllGops(FileName, FileSize, Headers, Hooks, options);
}

TGopCutResult CutAllGops(const std::string& FileName, int64_t FileSize, const THeaderList& Headers,
                         const THooks& Hooks, const TGopCutOptions& Options) {
    const int64_t MaxPieces = Options.MaxPieces;
    const std::string folder =
        Options.Folder.empty() ? std::filesystem::path(FileName).parent_path().string() : Options.Folder;
    TGopCutResult result;
    if (Headers.empty()) {
        Hooks.Log(logkind::Information, "You must be in \"Show tree\" processing mode for using this tool.",
                  colour::DarkBlue);
        result.NoHeaderList = true;
        return result;
    }
    TProgressRestore progressRestore(Hooks.Progress);
    const int64_t pieces = CountPieces(Headers);
    if (pieces > MaxPieces) {
        Hooks.Log(logkind::Error,
                  "GOP cutting refused: it would create " + std::to_string(pieces) +
                      " files with GOPs, more than " + std::to_string(MaxPieces) + "!",
                  colour::Red);
        result.TooManyPieces = true;
        return result;
    }
    for (int64_t number = 1; number <= pieces && !Options.Replace; ++number) {
        if (const std::string name = GopPieceName(FileName, number, folder); TargetExists(name)) {
            Hooks.Log(logkind::Error, TargetExistsText(name), colour::Red);
            result.TargetExists = true;
            return result;
        }
    }
    if (Hooks.Progress != nullptr) {
        Hooks.Progress->SetMax(EndMarkerEntry(Headers) + 1);
        Hooks.Progress->SetMin(0);
        Hooks.Progress->SetPosition(0);
    }
    Hooks.Log(logkind::Information, "Starting GOP cutting...", colour::DarkBlue);

    TRangeCopier source(FileName);
    if (TToolStatus usable = source.RequireSize(FileSize); !usable) {
        // One line says it all: every piece would fail for the same reason.
        Hooks.Log(logkind::Error, "GOP cutting failed: " + usable.Reason + "!", colour::Red);
        result.SourceFailed = true;
        return result;
    }
    // Every bound is found before the first piece is written: a file that no longer matches its analysis
    // leaves no pieces behind.
    std::vector<TGopBound> bounds;
    if (!FindGopBounds(FileName, FileSize, Headers, bounds)) {
        Hooks.Log(logkind::Error,
                  "GOP cutting failed: the start codes of " + FileName + " do not match its analysis!",
                  colour::Red);
        result.SourceFailed = true;
        return result;
    }
    std::vector<TPieceSegment> segments;
    TPlayableEdits edits;
    int64_t pieceStart = 0;
    for (size_t b = 0; b < bounds.size(); ++b) {
        if (b > 0) {
            const int64_t pieceEnd = bounds[b].Position;
            const int64_t number = static_cast<int64_t>(b);
            TToolStatus written = PlanPiece(source, Headers, bounds[b - 1].Entry, pieceStart, pieceEnd,
                                            Options.Playable, segments, edits);
            if (written) {
                written =
                    WritePiece(source, GopPieceName(FileName, number, folder), segments, TLinks::Refuse);
            }
            ++result.Pieces;
            if (!written) {
                ++result.FailedPieces;
                if (result.FailedPieces <= kListedFailures) {
                    Hooks.Log(
                        logkind::Error,
                        "GOP file " + std::to_string(number) + " is not written: " + written.Reason + "!",
                        colour::Red);
                }
            }
            pieceStart = pieceEnd;
        }
        if (Hooks.Progress != nullptr) {
            Hooks.Progress->SetPosition(bounds[b].Entry + 1);
        }
        if (Hooks.Yield()) {
            result.Aborted = true;
            break;
        }
    }

    if (result.Aborted) {
        Hooks.Log(logkind::Error, "Current operation aborted by user!", colour::Red);
    } else if (result.FailedPieces > 0) {
        Hooks.Log(logkind::Error,
                  "GOP cutting failed: " + std::to_string(result.FailedPieces) + " of " +
                      std::to_string(result.Pieces) + " files with GOPs could not be written.",
                  colour::Red);
    } else {
        Hooks.Log(
            logkind::Information,
            "GOP cutting is finished: " + std::to_string(result.Pieces) + " files with GOPs was created.",
            colour::DarkBlue);
    }
    return result;
}

}  // namespace velmora
