// The message capture of the tests.
#include "support/message_capture.h"

namespace velmora::test {

void TMessageCapture::AddLog(int kind, const std::string& text, TColour colour) {
    FLines->push_back({kind, text, colour});
}

std::function<void(const std::string&)> TMessageCapture::TextSink() {
    return [lines = FLines](const std::string& text) {
        lines->push_back({logkind::Information, text, TColour{}});
    };
}

std::vector<std::string> TMessageCapture::Texts() const {
    std::vector<std::string> texts;
    for (const LogLine& line : *FLines) {
        texts.push_back(line.text);
    }
    return texts;
}

TMessageBoxCapture::TMessageBoxCapture() : FPrevious(SetMessageBoxHandler(TextSink())) {}

TMessageBoxCapture::~TMessageBoxCapture() {
    SetMessageBoxHandler(FPrevious);
}

}  // namespace velmora::test
