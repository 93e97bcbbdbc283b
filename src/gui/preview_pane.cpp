// The preview pane: asks the worker for the selected picture and shows what comes back.
#include "preview_pane.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

#include "present/picture_facts.h"

namespace velmora::gui {
namespace {

// Both labels' margins count twice, once on each side, in ImageBox and FitImage.
constexpr int kImageMargin = 6;
constexpr int kMinImageHeight = 60;
// This must equal the number of lines FactsText joins (five), because ImageBox reserves that many
// lines.
constexpr int kFactLines = 5;

// An empty time code reads "none", and a missing offset reads "unknown".
QString FactsText(const TPictureFacts& Facts, const std::optional<int64_t>& Offset) {
    return QStringList{
        QString::fromStdString(Facts.TypeCaption),
        QStringLiteral("Display index: %1").arg(Facts.DisplayIndex),
        QStringLiteral("Time code: ") +
            (Facts.TimeCode.empty() ? QStringLiteral("none") : QString::fromStdString(Facts.TimeCode)),
        QStringLiteral("Temporal reference: %1").arg(Facts.TemporalReference),
        QStringLiteral("Offset: ") + (Offset ? QString::number(*Offset) : QStringLiteral("unknown")),
    }
        .join(QLatin1Char('\n'));
}

}  // namespace

TPreviewPane::TPreviewPane(TPictureDecodeFunction Decode, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PreviewPane"));
    // The worker is the pane's child and is destroyed with it; its destructor waits for a running
    // decode.
    worker_ = new TPreviewWorker(
        std::move(Decode), [this](int64_t Index, const TPreviewPicture& Picture) { Shown(Index, Picture); },
        this);

    ImageLabel = new QLabel;
    ImageLabel->setObjectName(QStringLiteral("PreviewImage"));
    ImageLabel->setAlignment(Qt::AlignCenter);
    ImageLabel->setWordWrap(true);
    ImageLabel->setMargin(kImageMargin);
    // The picture follows the pane's size rather than setting it.
    ImageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    ImageLabel->setMinimumWidth(160);
    ImageLabel->setAutoFillBackground(true);
    QPalette dark = ImageLabel->palette();
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    dark.setColor(QPalette::WindowText, QColor(200, 200, 200));
    ImageLabel->setPalette(dark);

    FactsLabel = new QLabel;
    FactsLabel->setObjectName(QStringLiteral("PreviewFacts"));
    FactsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FactsLabel->setMargin(4);

    // The picture's height follows the pane's size (FitImage), so it must not set the pane's
    // minimum, and with it the window's.
    setMinimumSize(ImageLabel->minimumWidth(), kMinImageHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(ImageLabel);
    layout->addWidget(FactsLabel);
    layout->addStretch(1);
    ShowPlaceholder();
}

void TPreviewPane::ShowEntry(const std::string& FileName, const THeaderList& Headers, int64_t Entry) {
    const std::optional<int64_t> picture = PictureOfEntry(Headers, Entry);
    // An entry that stands for no picture drops the waiting request. Clearing headers_ makes a
    // late result for the old picture be ignored.
    if (!picture) {
        worker_->Drop();
        headers_ = nullptr;
        wanted_ = -1;
        ShowPlaceholder();
        return;
    }
    // The same file, list and picture again is a no-op, so reselecting does not restart a decode.
    if (headers_ == &Headers && wanted_ == *picture && fileName_ == FileName) {
        return;
    }
    fileName_ = FileName;
    headers_ = &Headers;
    wanted_ = *picture;
    requested_ = false;
    RequestWanted();
}

void TPreviewPane::Clear() {
    worker_->Stop();
    headers_ = nullptr;
    wanted_ = -1;
    ShowPlaceholder();
}

void TPreviewPane::RequestWanted() {
    // The wanted picture goes to the worker at most once. While the pane is hidden the request
    // waits, and showEvent sends it.
    if (headers_ == nullptr || requested_ || !isVisible()) {
        return;
    }
    requested_ = true;
    worker_->Request(fileName_, *headers_, wanted_, ImageBox());
}

void TPreviewPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RequestWanted();
}

void TPreviewPane::Shown(int64_t Index, const TPreviewPicture& Picture) {
    // Results that arrive after Clear, or for a picture no longer wanted, are ignored.
    if (headers_ == nullptr || Index != wanted_) {
        return;
    }
    shown_ = Index;
    image_ = Picture.Image;
    fitted_ = Picture.Fitted;
    message_ = Picture.Message;
    // The facts are read from the list when the result arrives; Clear waits for the decode, so the
    // list is still there.
    FactsLabel->setText(FactsText(PictureFactsAt(*headers_, Index), Picture.Offset));
    FitImage();
    emit PictureShown(Index);
}

void TPreviewPane::ShowPlaceholder() {
    shown_ = -1;
    image_ = QImage();
    fitted_ = QImage();
    message_.clear();
    ImageLabel->clear();
    ImageLabel->setText(QStringLiteral("No picture"));
    FactsLabel->clear();
    FitImage();
}

void TPreviewPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitImage();
}

// Example: with a line spacing of 16 and a margin of 4, the facts take 16·5+8 = 88. A pane 400
// high with spacing 2 then leaves 400−88−2−12 = 298, and never less than 60.
QSize TPreviewPane::ImageBox() const {
    // The pane's width, and the height the facts leave; their lines are counted whether shown or not,
    // so the box asked of the worker is the box the result is shown in.
    const int facts = FactsLabel->fontMetrics().lineSpacing() * kFactLines + 2 * FactsLabel->margin();
    return QSize(std::max(1, contentsRect().width() - 2 * kImageMargin),
                 std::max(kMinImageHeight, height() - facts - layout()->spacing() - 2 * kImageMargin));
}

void TPreviewPane::FitImage() {
    const QSize box = ImageBox();
    // Without an image a 4:3 area is kept. A box 320×298 gives min(298, 240) = 240 as the height.
    const QSize picture = image_.isNull() ? QSize(box.width(), std::min(box.height(), box.width() * 3 / 4))
                                          : image_.size().scaled(box, Qt::KeepAspectRatio);
    ImageLabel->setFixedHeight(std::max(kMinImageHeight, picture.height()) + 2 * kImageMargin);
    if (image_.isNull()) {
        // After a failed decode its message replaces the placeholder text.
        if (shown_ >= 0) {
            ImageLabel->setText(message_);
        }
        return;
    }
    // The worker scales to the same box with the same aspect rule, so its Fitted is reused until
    // the pane's size changes.
    if (fitted_.size() != picture) {
        fitted_ = image_.scaled(picture, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    ImageLabel->setPixmap(QPixmap::fromImage(fitted_));
}

}  // namespace velmora::gui
