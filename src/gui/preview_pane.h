// The preview pane beside the header tree: the selected picture decoded and scaled to fit, with its
// type, display index, time code, temporal reference and offset underneath.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <string>

#include "analysis/header_list.h"
#include "preview_worker.h"

class QLabel;

namespace velmora::gui {

class TPreviewPane : public QWidget {
    Q_OBJECT
  public:
    explicit TPreviewPane(TPictureDecodeFunction Decode = DecodePreviewPicture, QWidget* parent = nullptr);

    // Shows the picture entry Entry of Headers stands for (see PictureOfEntry), or a placeholder when
    // it stands for none. Headers must stay until Clear. While the pane is hidden nothing is decoded.
    void ShowEntry(const std::string& FileName, const THeaderList& Headers, int64_t Entry);
    // Drops what is shown and asked for, waiting for a running decode: the header list may then go.
    void Clear();

    // The picture whose result is shown, -1 for none; the message shown instead of its image.
    int64_t ShownPicture() const { return shown_; }
    QString Message() const { return message_; }
    bool HasImage() const { return !image_.isNull(); }
    int DecodesStarted() const { return worker_->StartedCount(); }

  signals:
    // A decode's image or message is on show.
    void PictureShown(qint64 Index);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void RequestWanted();
    void Shown(int64_t Index, const TPreviewPicture& Picture);
    void ShowPlaceholder();
    // Where the picture goes: the pane's width and the height its facts leave.
    QSize ImageBox() const;
    // Sizes the picture into that box, the facts right under it.
    void FitImage();

    TPreviewWorker* worker_;
    QLabel* ImageLabel;
    QLabel* FactsLabel;
    // The picture asked for and where it comes from.
    std::string fileName_;
    const THeaderList* headers_ = nullptr;
    int64_t wanted_ = -1;
    bool requested_ = false;  // wanted_ went to the worker (not yet while the pane was hidden)
    int64_t shown_ = -1;
    QImage image_;
    QImage fitted_;  // image_ as shown
    QString message_;
};

}  // namespace velmora::gui
