/*
 * Cuts a byte range of a source into a target file that plays on its own. The inner CutPlayable
 * checks the range, opens the source, has PlanPlayablePiece turn the range into segments and hands
 * them to WritePiece, reporting the planned length through Written. The public overload drops that
 * length, and CutPlayableWithLog turns it and the edits into one log line.
 */
#include "tools/playable_cut.h"

#include <vector>

#include "tools/piece_writer.h"

namespace velmora {

namespace {

TToolStatus CutPlayable(const std::string& Source, const std::string& Target, const THeaderList& Headers,
                        int64_t FirstPicture, int64_t Start, int64_t Finish, bool DropLeadingB,
                        TPlayableEdits& Edits, int64_t& Written) {
    // A reversed or empty range is refused before the source is opened.
    if (Finish < Start) {
        return TToolStatus::Failure("the finish (byte " + std::to_string(Finish) +
                                    ") lies before the start (byte " + std::to_string(Start) + ")");
    }
    if (Finish == Start) {
        return TToolStatus::Failure("the range from byte " + std::to_string(Start) + " to byte " +
                                    std::to_string(Finish) + " is empty");
    }
    TRangeCopier source(Source);
    if (!source.Status()) {
        return source.Status();
    }
    std::vector<TPieceSegment> segments;
    if (TToolStatus planned =
            PlanPlayablePiece(source, Headers, FirstPicture, Start, Finish, DropLeadingB, segments, Edits);
        !planned) {
        return planned;
    }
    // The planned length equals what WritePiece writes when it succeeds; it is set before the
    // write but logged only on success.
    Written = PieceLength(segments);
    return WritePiece(source, Target, segments);
}

}  // namespace

TToolStatus CutPlayable(const std::string& Source, const std::string& Target, const THeaderList& Headers,
                        int64_t FirstPicture, int64_t Start, int64_t Finish, bool DropLeadingB,
                        TPlayableEdits& Edits) {
    int64_t written = 0;
    return CutPlayable(Source, Target, Headers, FirstPicture, Start, Finish, DropLeadingB, Edits, written);
}

bool CutPlayableWithLog(const std::string& Source, const std::string& Target, const THeaderList& Headers,
                        int64_t FirstPicture, int64_t Start, int64_t Finish, bool DropLeadingB,
                        const THooks& Hooks) {
    TPlayableEdits edits;
    int64_t written = 0;
    const TToolStatus status =
        CutPlayable(Source, Target, Headers, FirstPicture, Start, Finish, DropLeadingB, edits, written);
    if (status) {
        // PlayableEditsText gives "" when nothing was changed, so the parenthesis is then left
        // out.
        const std::string changes = PlayableEditsText(edits);
        Hooks.Log(logkind::Information,
                  "Cut to file " + Target + " is finished: " + std::to_string(written) + " bytes written" +
                      (changes.empty() ? "" : " (" + changes + ")") + ".",
                  colour::Blue);
    } else {
        Hooks.Log(logkind::Error, "Cut to file " + Target + " failed: " + status.Reason + "!", colour::Red);
    }
    return status.Ok;
}

}  // namespace velmora
