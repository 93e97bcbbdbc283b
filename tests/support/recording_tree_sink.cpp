/*
 * Keeps a flat list of added nodes and of calls, and answers child queries by scanning that list.
 */
#include "support/recording_tree_sink.h"

namespace velmora::test {

TTreeNodeId TRecordingTreeSink::AddNode(TTreeNodeId parent, const std::string& caption, int image,
                                        std::optional<int32_t> data) {
    Calls.push_back("AddNode");
    // The id is FirstId plus the number of nodes already added, so with FirstId 1 the first node
    // gets 1 and the third gets 3.
    const TTreeNodeId id = FirstId + static_cast<TTreeNodeId>(Nodes.size());
    Nodes.push_back({id, parent, caption, image, data});
    return id;
}

// Children keep their insertion order, and a parent with no children gives an empty list.
std::vector<TRecordedNode> TRecordingTreeSink::Children(TTreeNodeId parent) const {
    std::vector<TRecordedNode> children;
    for (const TRecordedNode& node : Nodes) {
        if (node.Parent == parent) {
            children.push_back(node);
        }
    }
    return children;
}

std::vector<std::string> TRecordingTreeSink::ChildCaptions(TTreeNodeId parent) const {
    std::vector<std::string> captions;
    for (const TRecordedNode& node : Children(parent)) {
        captions.push_back(node.Caption);
    }
    return captions;
}

}  // namespace velmora::test
