// Where a header tree page is built: the window renders it as tree items, the command line as
// indented text or JSON. Nodes are added top-down; a node id names a node for its children.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

using TTreeNodeId = std::intptr_t;
inline constexpr TTreeNodeId kTreeRoot = 0;

class ITreeSink {
  public:
    virtual ~ITreeSink() = default;
    // Adds a node under Parent (kTreeRoot for a top-level node) and returns its id, never kTreeRoot.
    // Image is the image index (-1 for none); Data is the entry index a node carries, if any.
    virtual TTreeNodeId AddNode(TTreeNodeId Parent, const std::string& Caption, int Image,
                                std::optional<int32_t> Data) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

}  // namespace velmora
