// The preview's decoding thread and its latest-request-wins bookkeeping.
#include "preview_worker.h"

#include <exception>
#include <utility>

#include "preview/file_stream_reader.h"
#include "preview/picture_decoder.h"
#include "tools/cut_positions.h"

namespace velmora::gui {

TPreviewPicture DecodePreviewPicture(const std::string& FileName, const THeaderList& Headers, int64_t Index) {
    TPreviewPicture picture;
    try {
        TFileStreamReader reader(FileName);
        const TRgbImage rgb = MakePictureDecoder(reader)->DecodePicture(Headers, Index);
        picture.Image =
            QImage(rgb.Pixels.data(), rgb.Width, rgb.Height, rgb.Width * 3, QImage::Format_RGB888).copy();
        if (picture.Image.isNull()) {
            picture.Message = QStringLiteral("The picture does not fit in memory.");
        }
    } catch (const std::exception& error) {
        picture.Message = QString::fromStdString(error.what());
    }
    try {
        picture.Offset = TCutPositions(FileName, Headers).At(Index);
    } catch (const std::exception&) {
        // The offset is then shown as unknown; the message above already says what is wrong.
    }
    return picture;
}

TPreviewWorker::TPreviewWorker(TPictureDecodeFunction Decode, TResultHandler Handler, QObject* parent)
    : QObject(parent), decode_(std::move(Decode)), handler_(std::move(Handler)) {
    pool_.setMaxThreadCount(1);
}

TPreviewWorker::~TPreviewWorker() {
    // A result queued to this object is dropped with it.
    Stop();
}

void TPreviewWorker::Request(const std::string& FileName, const THeaderList& Headers, int64_t Index,
                             QSize Fit) {
    TRequest request{FileName, &Headers, Index, Fit, ++lastSerial_};
    if (!busy_) {
        Start(std::move(request));
        return;
    }
    if (running_.Headers == &Headers && running_.Index == Index && running_.FileName == FileName) {
        // Back to the picture being decoded: its result counts again and nothing waits.
        pending_.reset();
        wanted_ = running_.Serial;
        return;
    }
    wanted_ = request.Serial;
    pending_ = std::move(request);
}

void TPreviewWorker::Drop() {
    pending_.reset();
    wanted_ = 0;
}

void TPreviewWorker::Stop() {
    Drop();
    // The list of the running decode may go after this: a later request must not match it.
    running_.Headers = nullptr;
    pool_.waitForDone();
}

void TPreviewWorker::Start(TRequest Request) {
    busy_ = true;
    running_ = std::move(Request);
    wanted_ = running_.Serial;
    ++started_;
    pool_.start([this, request = running_] {
        TPreviewPicture picture = decode_(request.FileName, *request.Headers, request.Index);
        if (!request.Fit.isEmpty() && !picture.Image.isNull()) {
            picture.Fitted = picture.Image.scaled(request.Fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        QMetaObject::invokeMethod(
            this,
            [this, serial = request.Serial, index = request.Index, picture] { Done(serial, index, picture); },
            Qt::QueuedConnection);
    });
}

void TPreviewWorker::Done(uint64_t Serial, int64_t Index, const TPreviewPicture& Picture) {
    busy_ = false;
    const bool wanted = Serial == wanted_;
    if (pending_) {
        Start(*std::exchange(pending_, std::nullopt));
    }
    if (wanted) {
        handler_(Index, Picture);
    }
}

}  // namespace velmora::gui
