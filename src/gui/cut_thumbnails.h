// Small pictures of the chosen cut start and finish in the status bar.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "analysis/header_list.h"
#include "preview_worker.h"

class QLabel;
class QStatusBar;

namespace velmora::gui {

class TCutThumbnails : public QObject {
  public:
    // The thumbnails are added to Bar as permanent widgets, hidden until a cut point is chosen.
    TCutThumbnails(QStatusBar* Bar, TPictureDecodeFunction Decode = DecodePreviewPicture);

    // Shows the pictures at list index Start and Finish of Headers; -1 hides one. Headers must stay
    // until Clear.
    void Show(const std::string& FileName, const THeaderList& Headers, int64_t Start, int64_t Finish);
    // Hides both, waiting for running decodes: the header list may then go.
    void Clear();

    static constexpr int kHeight = 32;

  private:
    struct TThumbnail {
        QLabel* Label = nullptr;
        TPreviewWorker* Worker = nullptr;
        QString Caption;
        int64_t Index = -1;
    };
    void ShowOne(TThumbnail& Thumbnail, const std::string& FileName, const THeaderList& Headers,
                 int64_t Index);
    static void Shown(TThumbnail& Thumbnail, int64_t Index, const TPreviewPicture& Picture);

    std::array<TThumbnail, 2> thumbnails_;
};

}  // namespace velmora::gui
