// The window's preview: the pane beside the tree, its View menu toggle kept in the settings, the
// selection it follows and the cut thumbnails in the status bar.
#include <QAction>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>

#include "cut_thumbnails.h"
#include "preview_pane.h"
#include "qt_tree_sink.h"
#include "video_form.h"

namespace velmora::gui {
namespace {

const std::string kPreviewShown = "PreviewShown";
const std::string kPreviewSplitterState = "PreviewSplitterState";
// The tree keeps room for its captions and the page bar; the picture takes the rest.
constexpr int kTreeWidth = 330;
constexpr int kPaneWidth = 270;

}  // namespace

void TVideoForm::AddPreviewMenu() {
    ShowPreviewAction = new QAction(QStringLiteral("&Preview pane"), this);
    ShowPreviewAction->setObjectName(QStringLiteral("ShowPreviewAction"));
    ShowPreviewAction->setCheckable(true);
    ShowPreviewAction->setChecked(true);
    ShowPreviewAction->setShortcut(QKeySequence(Qt::Key_F3));
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    view->addAction(ShowPreviewAction);
}

QWidget* TVideoForm::WithPreviewPane(QWidget* TreePart) {
    PreviewPane = new TPreviewPane;
    PreviewSplitter = new QSplitter(Qt::Horizontal);
    PreviewSplitter->setObjectName(QStringLiteral("PreviewSplitter"));
    PreviewSplitter->addWidget(TreePart);
    PreviewSplitter->addWidget(PreviewPane);
    PreviewSplitter->setStretchFactor(0, 1);
    PreviewSplitter->setStretchFactor(1, 0);
    PreviewSplitter->setChildrenCollapsible(false);
    PreviewSplitter->setSizes({kTreeWidth, kPaneWidth});
    connect(ShowPreviewAction, &QAction::toggled, PreviewPane, &QWidget::setVisible);
    connect(HeaderTree, &QTreeWidget::currentItemChanged, this, [this] { ShowSelectedPicture(); });
    // Beside the cut text that Set Start and Set Finish leave in the status bar.
    FCutThumbnails = new TCutThumbnails(statusBar());
    return PreviewSplitter;
}

void TVideoForm::RestorePreview() {
    if (const std::optional<std::string> state = FSettingsStore.ReadString(kPreviewSplitterState)) {
        PreviewSplitter->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(*state)));
    }
    const bool shown = FSettingsStore.ReadInt(kPreviewShown).value_or(1) != 0;
    ShowPreviewAction->setChecked(shown);
    PreviewPane->setVisible(shown);
}

void TVideoForm::SavePreview() {
    const bool shown = ShowPreviewAction->isChecked();
    FSettingsStore.WriteInt(kPreviewShown, shown ? 1 : 0);
    // A hidden pane has no width to keep: the one it had when last shown stays.
    if (shown) {
        FSettingsStore.WriteString(kPreviewSplitterState,
                                   PreviewSplitter->saveState().toBase64().toStdString());
    }
}

void TVideoForm::ShowSelectedPicture() {
    // While a parse runs the list grows on the worker; the tree is empty then anyway.
    if (!FStream || FJob == TJob::Parse) {
        return;
    }
    const QTreeWidgetItem* item = HeaderTree->currentItem();
    if (item == nullptr) {
        // The page was built again: what is shown stays until a node is chosen.
        return;
    }
    // Child lines carry no index: they belong to their top-level node.
    while (item->parent() != nullptr) {
        item = item->parent();
    }
    PreviewPane->ShowEntry(FStream->FileName(), FStream->Headers(), TQtTreeSink::NodeData(item));
}

void TVideoForm::ShowCutThumbnails() {
    if (!FStream) {
        return;
    }
    FCutThumbnails->Show(FStream->FileName(), FStream->Headers(), FFinishEnabled ? FCutStartIndex : -1,
                         FCutEnabled ? FCutFinishIndex : -1);
}

void TVideoForm::StopPreview() {
    PreviewPane->Clear();
    FCutThumbnails->Clear();
}

}  // namespace velmora::gui
