// The cut thumbnails: one worker each, so choosing the finish does not drop the start's decode.
#include "cut_thumbnails.h"

#include <QLabel>
#include <QPixmap>
#include <QStatusBar>

namespace velmora::gui {

// The object is the status bar's child and each label goes into the bar's permanent widgets. Each
// of the two thumbnails gets its own TPreviewWorker, so a request for the finish never replaces
// the start's waiting or running decode.
TCutThumbnails::TCutThumbnails(QStatusBar* Bar, TPictureDecodeFunction Decode) : QObject(Bar) {
    const char* names[] = {"CutStartThumbnail", "CutFinishThumbnail"};
    const QString captions[] = {QStringLiteral("Cut start"), QStringLiteral("Cut finish")};
    for (size_t i = 0; i < thumbnails_.size(); ++i) {
        TThumbnail& thumbnail = thumbnails_[i];
        thumbnail.Caption = captions[i];
        thumbnail.Label = new QLabel;
        thumbnail.Label->setObjectName(QString::fromLatin1(names[i]));
        thumbnail.Label->setFixedHeight(kHeight);
        thumbnail.Label->setAlignment(Qt::AlignCenter);
        thumbnail.Label->setVisible(false);
        Bar->addPermanentWidget(thumbnail.Label);
        // The handler holds a reference into thumbnails_, a fixed std::array member, so it stays
        // valid as long as this object and the worker it owns.
        thumbnail.Worker = new TPreviewWorker(
            Decode,
            [&thumbnail](int64_t Index, const TPreviewPicture& Picture) { Shown(thumbnail, Index, Picture); },
            this);
    }
}

void TCutThumbnails::Show(const std::string& FileName, const THeaderList& Headers, int64_t Start,
                          int64_t Finish) {
    ShowOne(thumbnails_[0], FileName, Headers, Start);
    ShowOne(thumbnails_[1], FileName, Headers, Finish);
}

void TCutThumbnails::ShowOne(TThumbnail& Thumbnail, const std::string& FileName, const THeaderList& Headers,
                             int64_t Index) {
    // Choosing the index already chosen neither restarts the decode nor blanks the label.
    if (Index == Thumbnail.Index) {
        return;
    }
    Thumbnail.Index = Index;
    Thumbnail.Label->setVisible(Index >= 0);
    // Drop keeps a running decode from reaching the handler.
    if (Index < 0) {
        Thumbnail.Worker->Drop();
        return;
    }
    Thumbnail.Label->setPixmap(QPixmap());
    Thumbnail.Label->setText(QStringLiteral("\u2026"));
    Thumbnail.Label->setToolTip(Thumbnail.Caption);
    // Scaled on the worker's thread, to the height whatever the width.
    Thumbnail.Worker->Request(FileName, Headers, Index, QSize(kHeight * 16, kHeight));
}

void TCutThumbnails::Shown(TThumbnail& Thumbnail, int64_t Index, const TPreviewPicture& Picture) {
    // A result for an index that is no longer chosen is ignored, so a slow decode cannot overwrite
    // a newer choice.
    if (Index != Thumbnail.Index) {
        return;
    }
    // A null image means the decode failed; the tooltip carries the decoder's message.
    if (Picture.Image.isNull()) {
        Thumbnail.Label->setText(QStringLiteral("?"));
        Thumbnail.Label->setToolTip(Thumbnail.Caption + QStringLiteral(": ") + Picture.Message);
        return;
    }
    Thumbnail.Label->setPixmap(QPixmap::fromImage(Picture.Fitted));
}

void TCutThumbnails::Clear() {
    for (TThumbnail& thumbnail : thumbnails_) {
        // Stop waits for the running decode. Index -1 makes the next Show request again, even for
        // the same index.
        thumbnail.Worker->Stop();
        thumbnail.Index = -1;
        thumbnail.Label->setVisible(false);
    }
}

}  // namespace velmora::gui
