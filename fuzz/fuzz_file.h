// Helpers shared by the fuzz targets: a per-process scratch folder (the analyser reads files, not
// memory), silenced message boxes, and a tree sink that checks every parent it is handed.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/hooks.h"
#include "common/tree_sink.h"

namespace velmora::fuzz {

inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("velmora-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        if (size > 0) {
            std::fwrite(data, 1, size, f);
        }
        std::fclose(f);
    }
}

// Hooks that drop the log and the message boxes: their texts are of no interest here.
inline THooks QuietHooks(IProgressSink* Progress = nullptr) {
    THooks hooks;
    hooks.OnLog = [](int, const std::string&, TColour) {};
    hooks.OnMessageBox = [](const std::string&) {};
    hooks.Progress = Progress;
    return hooks;
}

// Each page replaces the previous one (as in the window), so a parent must be the root or a node
// added since the page began: anything else is a node that no longer exists.
class TCheckingTreeSink : public ITreeSink {
  public:
    TTreeNodeId AddNode(TTreeNodeId parent, const std::string& caption, int image,
                        std::optional<int32_t>) override {
        if (parent != kTreeRoot && (parent < pageFirst_ || parent >= next_)) {
            std::fprintf(stderr, "tree node under stale parent %ld: %s\n", static_cast<long>(parent),
                         caption.c_str());
            std::abort();
        }
        if (image < -1 || image > 10) {
            std::fprintf(stderr, "tree node with image %d: %s\n", image, caption.c_str());
            std::abort();
        }
        return next_++;
    }
    void BeginUpdate() override { pageFirst_ = next_; }
    void EndUpdate() override {}

  private:
    TTreeNodeId next_ = 1;
    TTreeNodeId pageFirst_ = 1;
};

}  // namespace velmora::fuzz
