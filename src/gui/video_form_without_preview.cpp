// The window of a build without the decoded picture preview: no pane, no toggle, no thumbnails.
#include "video_form.h"

namespace velmora::gui {

void TVideoForm::AddPreviewMenu() {}

QWidget* TVideoForm::WithPreviewPane(QWidget* TreePart) {
    return TreePart;
}

void TVideoForm::RestorePreview() {}

void TVideoForm::SavePreview() {}

void TVideoForm::ShowCutThumbnails() {}

void TVideoForm::StopPreview() {}

}  // namespace velmora::gui
