// Captures what the code under test tells the user: log lines, plain texts and message boxes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/hooks.h"

namespace velmora::test {

struct LogLine {
    int kind;
    std::string text;
    TColour colour;
};

// Hooks and a text callback (the demultiplexer's) that write to one list of lines in the order they
// came, and to a list of message boxes. The lists are shared with the callbacks handed out, so a
// callback stays safe to call when the capture has been moved or has gone.
class TMessageCapture {
  public:
    void AddLog(int kind, const std::string& text, TColour colour);
    // Hooks whose log lines and message boxes this capture takes; no progress, no yield.
    THooks Hooks() const;
    // A callback taking a text alone; its lines have kind Information and no colour.
    std::function<void(const std::string&)> TextSink() const;

    const std::vector<LogLine>& Lines() const { return *FLines; }
    std::vector<std::string> Texts() const;
    const std::vector<std::string>& MessageBoxes() const { return *FBoxes; }
    void Clear() { FLines->clear(); }

  private:
    std::shared_ptr<std::vector<LogLine>> FLines = std::make_shared<std::vector<LogLine>>();
    std::shared_ptr<std::vector<std::string>> FBoxes = std::make_shared<std::vector<std::string>>();
};

}  // namespace velmora::test
