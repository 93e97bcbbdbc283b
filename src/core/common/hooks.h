// What long work (an analysis, an editing tool) reports to its caller and takes from it: log lines,
// progress, a yield that lets the caller ask it to stop, and message boxes. Each may be left empty.
#pragma once

#include <functional>
#include <string>

#include "common/log_line.h"
#include "common/progress_sink.h"

namespace velmora {

struct THooks {
    // A log line: its kind (logkind), text and colour.
    std::function<void(int Kind, const std::string& Text, TColour Colour)> OnLog;
    IProgressSink* Progress = nullptr;
    // Called now and then during long work; true asks the work to stop (the user's Abort).
    std::function<bool()> OnYield;
    // A text the desktop program shows in a message box (a damaged analysis cache).
    std::function<void(const std::string& Text)> OnMessageBox;

    void Log(int Kind, const std::string& Text, TColour Colour) const {
        if (OnLog) {
            OnLog(Kind, Text, Colour);
        }
    }
    // True when the caller asks the work to stop.
    bool Yield() const { return OnYield && OnYield(); }
    // Without a handler the text goes to standard error, so that it is never lost.
    void ShowMessageBox(const std::string& Text) const;
};

}  // namespace velmora
