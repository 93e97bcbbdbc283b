// Captures what the code under test tells the user: log lines, plain texts and message boxes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/log_sink.h"
#include "common/message_box.h"

namespace velmora::test {

struct LogLine {
    int kind;
    std::string text;
    TColour colour;
};

// A log sink for the tools and a text callback for the analyser's OnLog and the demultiplexer, both
// writing to one list in the order the texts came. The list is shared with the callbacks handed
// out, so a callback stays safe to call when the capture has been moved or has gone.
class TMessageCapture : public ILogSink {
  public:
    void AddLog(int kind, const std::string& text, TColour colour) override;
    // A callback taking a text alone; its lines have kind Information and no colour.
    std::function<void(const std::string&)> TextSink();

    const std::vector<LogLine>& Lines() const { return *FLines; }
    std::vector<std::string> Texts() const;
    void Clear() { FLines->clear(); }

  private:
    std::shared_ptr<std::vector<LogLine>> FLines = std::make_shared<std::vector<LogLine>>();
};

// A capture that also takes every message box shown while it lives, then gives the message boxes
// back to the handler that was there before.
class TMessageBoxCapture : public TMessageCapture {
  public:
    TMessageBoxCapture();
    ~TMessageBoxCapture() override;
    TMessageBoxCapture(const TMessageBoxCapture&) = delete;
    TMessageBoxCapture& operator=(const TMessageBoxCapture&) = delete;

  private:
    MessageBoxHandler FPrevious;
};

}  // namespace velmora::test
