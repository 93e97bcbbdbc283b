// "Cut all GOPs": every group of pictures of the analysed file to a file of its own, beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/header_list.h"
#include "common/hooks.h"
#include "tools/playable_piece.h"

namespace velmora {

// Name of GOP piece Number: the file's name without its extension, "_GOP", the number padded to five
// digits, and the extension, in the file's own folder (movie.m2v -> movie_GOP00001.m2v).
std::string GopPieceName(const std::string& FileName, int64_t Number);
// The same name in Folder.
std::string GopPieceName(const std::string& FileName, int64_t Number, const std::string& Folder);

// More pieces than this are written only when asked for: a flood of GOP headers would fill a folder.
constexpr int64_t kMaxGopPieces = 100000;

struct TGopCutOptions {
    int64_t MaxPieces = kMaxGopPieces;
    std::string Folder;   // where the pieces go; empty for the file's own folder
    bool Replace = true;  // false: a piece name that is taken refuses the cut before any piece is written
    TPlayableOptions Playable;
};

struct TGopCutResult {
    bool NoHeaderList = false;  // the run built no header list: nothing was done
    bool TargetExists = false;  // a piece name is taken and Replace is off: nothing done
    bool Aborted = false;
    bool SourceFailed = false;   // the file is unreadable or no longer as analysed: nothing done
    bool TooManyPieces = false;  // more than MaxPieces GOPs: nothing done
    int64_t Pieces = 0;          // GOP files attempted
    int64_t FailedPieces = 0;

    bool Ok() const {
        return !NoHeaderList && !TargetExists && !Aborted && !SourceFailed && !TooManyPieces &&
               FailedPieces == 0;
    }
};

// Cuts FileName (FileSize bytes, as analysed; refused when it is shorter now) at the GOP starts of Headers: a
// picture entry that directly follows a GOP entry starts a GOP at its cut position (see TCutPositions; a file
// whose start codes do not match the list is refused before any piece is written). Piece 1 also holds
// whatever precedes the second GOP, the last runs to FileSize. Logs its progress and outcome through Hooks
// and calls Hooks.Yield at each GOP start; stops there when it asks to. A stream of more than MaxPieces GOPs
// is refused before any file is written. Pieces are names made up here: a link at one is not followed.
TGopCutResult CutAllGops(const std::string& FileName, int64_t FileSize, const THeaderList& Headers,
                         const THooks& Hooks, int64_t MaxPieces = kMaxGopPieces);
// The same, with the pieces in Options.Folder, made playable when Options.Playable asks.
TGopCutResult CutAllGops(const std::string& FileName, int64_t FileSize, const THeaderList& Headers,
                         const THooks& Hooks, const TGopCutOptions& Options);

// The first name of a piece that CutAllGops would write into Folder and that is taken; nothing when none.
std::optional<std::string> ExistingGopPiece(const std::string& FileName, const THeaderList& Headers,
                                            const std::string& Folder);

}  // namespace velmora
