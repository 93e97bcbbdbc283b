// Pieces that play alone: the sequence header in force copied in front, the first GOP's leading B
// pictures marked or dropped, a sequence end code at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/header_list.h"
#include "tools/piece_writer.h"
#include "tools/tool_status.h"

namespace velmora {

struct TPlayableOptions {
    bool Playable = false;
    // Leading B pictures of an open first GOP are left out (closed_gop set) instead of marked
    // (broken_link set).
    bool DropLeadingB = false;
};

// What making one piece playable changed.
struct TPlayableEdits {
    bool SequenceHeaderAdded = false;
    bool BrokenLinkSet = false;
    bool ClosedGopSet = false;
    int64_t DroppedPictures = 0;
    bool SequenceEndAdded = false;
};

// The I picture a playable cut from the picture entry Index starts at: Index itself when it is an I
// picture, else the nearest I picture before it (the I picture of its GOP); nothing when there is none.
std::optional<int64_t> PlayableStartPicture(const THeaderList& Headers, int64_t Index);

// The segments of the piece [Start, Finish) of Source, whose first picture is the picture entry
// FirstPicture, edited to play alone:
// - a piece that does not start with a sequence header gets a byte copy of the one in force at its first
//   picture, with the extensions that follow it;
// - when its first picture is an I picture that a GOP header of an open GOP (closed_gop 0) heads and B
//   pictures follow it, that header gets broken_link set; with DropLeadingB those B pictures are left
//   out instead, closed_gop is set, the GOP's temporal_references count from its I picture and its time
//   code moves on to the I picture's;
// - a piece that does not end with a sequence end code gets one.
// Fails, with nothing planned, when the file does not hold what the list describes there.
TToolStatus PlanPlayablePiece(const TRangeCopier& Source, const THeaderList& Headers, int64_t FirstPicture,
                              int64_t Start, int64_t Finish, bool DropLeadingB,
                              std::vector<TPieceSegment>& Segments, TPlayableEdits& Edits);

// The piece [Start, Finish) as it is, or made playable when Options ask for it.
TToolStatus PlanPiece(const TRangeCopier& Source, const THeaderList& Headers, int64_t FirstPicture,
                      int64_t Start, int64_t Finish, const TPlayableOptions& Options,
                      std::vector<TPieceSegment>& Segments, TPlayableEdits& Edits);

// One line on what was changed, "" when nothing was: "sequence header added, 2 leading B pictures
// dropped, sequence end code added".
std::string PlayableEditsText(const TPlayableEdits& Edits);

}  // namespace velmora
