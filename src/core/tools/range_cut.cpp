/*
 * Checks that a byte range is non-empty and ordered, then hands it to CopyData, which does the
 * copy; the logging wrapper turns the outcome into one log line.
 */
#include "tools/range_cut.h"

#include "tools/file_copy.h"

namespace velmora {

TToolStatus CutRange(const std::string& Source, const std::string& Target, int64_t Start, int64_t Finish) {
    if (Finish < Start) {
        return TToolStatus::Failure("the finish (byte " + std::to_string(Finish) +
                                    ") lies before the start (byte " + std::to_string(Start) + ")");
    }
    if (Finish == Start) {
        return TToolStatus::Failure("the range from byte " + std::to_string(Start) + " to byte " +
                                    std::to_string(Finish) + " is empty");
    }
    // The count is Finish - Start: Start 1000 and Finish 4000 copy 3000 bytes from byte 1000.
    return CopyData(Source, Target, Start, Finish - Start);
}

bool CutRangeWithLog(const std::string& Source, const std::string& Target, int64_t Start, int64_t Finish,
                     const THooks& Hooks) {
    const TToolStatus status = CutRange(Source, Target, Start, Finish);
    if (status) {
        Hooks.Log(
            logkind::Information,
            "Cut to file " + Target + " is finished: " + std::to_string(Finish - Start) + " bytes written.",
            colour::Blue);
    } else {
        Hooks.Log(logkind::Error, "Cut to file " + Target + " failed: " + status.Reason + "!", colour::Red);
    }
    return status.Ok;
}

}  // namespace velmora
