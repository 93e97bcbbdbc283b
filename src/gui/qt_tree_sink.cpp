// Nodes become QTreeWidgetItems; a node id is the item's address.
#include "qt_tree_sink.h"

#include <QTreeWidget>

#include "images.h"

namespace velmora::gui {

// Ties the header's literal role value to Qt::UserRole, so a change on either side fails to
// compile instead of storing and reading node data under different roles.
static_assert(TQtTreeSink::kDataRole == Qt::UserRole);

// A node's id is its item's address. Top-level nodes wait in pending_ while an update is open and
// go into the tree at once otherwise. Child nodes always attach straight to their parent. A
// negative image gives no icon, and an empty data gives the item no data.
TTreeNodeId TQtTreeSink::AddNode(TTreeNodeId parent, const std::string& caption, int image,
                                 std::optional<int32_t> data) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(caption));
    if (image >= 0) {
        item->setIcon(0, TreeImage(image));
    }
    if (data) {
        item->setData(0, kDataRole, *data);
    }
    if (parent == kTreeRoot) {
        if (updating_) {
            pending_.append(item);
        } else {
            tree_->addTopLevelItem(item);
        }
    } else {
        // Only ids returned by this sink can be turned back into items here.
        reinterpret_cast<QTreeWidgetItem*>(parent)->addChild(item);
    }
    return reinterpret_cast<TTreeNodeId>(item);
}

// Painting stays off until EndUpdate, so building a page does not redraw the tree once per node.
void TQtTreeSink::BeginUpdate() {
    updating_ = true;
    tree_->setUpdatesEnabled(false);
}

void TQtTreeSink::EndUpdate() {
    updating_ = false;
    // Hands every top-level node of the page to the tree in one call before painting comes back
    // on.
    tree_->addTopLevelItems(pending_);
    pending_.clear();
    tree_->setUpdatesEnabled(true);
}

// A null item reads as 0, and so does an item added without data, because its empty variant
// converts to 0.
int32_t TQtTreeSink::NodeData(const QTreeWidgetItem* item) {
    return item ? item->data(0, kDataRole).toInt() : 0;
}

}  // namespace velmora::gui
