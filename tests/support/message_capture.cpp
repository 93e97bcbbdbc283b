// The message capture of the tests.
#include "support/message_capture.h"

namespace velmora::test {

void TMessageCapture::AddLog(int kind, const std::string& text, TColour colour) {
    FLines->push_back({kind, text, colour});
}

THooks TMessageCapture::Hooks() const {
    THooks hooks;
    // The lambda holds the shared list rather than this, so its lines join AddLog's lines and stay
    // valid after the capture is gone.
    hooks.OnLog = [lines = FLines](int kind, const std::string& text, TColour colour) {
        lines->push_back({kind, text, colour});
    };
    hooks.OnMessageBox = [boxes = FBoxes](const std::string& text) { boxes->push_back(text); };
    return hooks;
}

std::function<void(const std::string&)> TMessageCapture::TextSink() const {
    return [lines = FLines](const std::string& text) {
        lines->push_back({logkind::Information, text, TColour{}});
    };
}

// Takes only the texts, in arrival order, and drops kind and colour.
std::vector<std::string> TMessageCapture::Texts() const {
    std::vector<std::string> texts;
    for (const LogLine& line : *FLines) {
        texts.push_back(line.text);
    }
    return texts;
}

}  // namespace velmora::test
