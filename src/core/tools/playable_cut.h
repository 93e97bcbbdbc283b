// The range cut made playable: the piece from a picture's cut position, edited to play alone.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/header_list.h"
#include "common/hooks.h"
#include "tools/playable_piece.h"

namespace velmora {

// Writes the bytes [Start, Finish) of Source, whose first picture is the picture entry FirstPicture of
// Headers, to Target, edited as PlanPlayablePiece says. Refuses what CutRange refuses and a start that is
// not before the finish; Target is replaced only once complete. Edits tells what was changed.
TToolStatus CutPlayable(const std::string& Source, const std::string& Target, const THeaderList& Headers,
                        int64_t FirstPicture, int64_t Start, int64_t Finish, bool DropLeadingB,
                        TPlayableEdits& Edits);

// CutPlayable, logging a blue success line (with the bytes written and what was changed) or a red failure
// line; true on success.
bool CutPlayableWithLog(const std::string& Source, const std::string& Target, const THeaderList& Headers,
                        int64_t FirstPicture, int64_t Start, int64_t Finish, bool DropLeadingB,
                        const THooks& Hooks);

}  // namespace velmora
