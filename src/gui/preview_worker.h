// Decodes pictures for the window on a thread of its own. Only the latest request counts: at most one
// decode runs and one waits, the waiting one replaced by each newer request.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "analysis/header_list.h"

namespace velmora::gui {

// What a decode gives back: the picture or the reason it can not be shown, and the picture's cut
// position when the file holds what the analysis found.
struct TPreviewPicture {
    QImage Image;
    QString Message;
    std::optional<int64_t> Offset;
    QImage Fitted;  // Image scaled into the size the request asked for, if it asked for one
};

// Decodes picture entry Index of Headers, the analysis of FileName. Runs on the worker's thread and
// reports every failure in the result's Message.
using TPictureDecodeFunction =
    std::function<TPreviewPicture(const std::string& FileName, const THeaderList& Headers, int64_t Index)>;

// The decode through libavcodec.
TPreviewPicture DecodePreviewPicture(const std::string& FileName, const THeaderList& Headers, int64_t Index);

class TPreviewWorker : public QObject {
  public:
    // Called on the window's thread with the result of the latest request.
    using TResultHandler = std::function<void(int64_t Index, const TPreviewPicture& Picture)>;

    TPreviewWorker(TPictureDecodeFunction Decode, TResultHandler Handler, QObject* parent = nullptr);
    ~TPreviewWorker() override;

    // Asks for picture Index of Headers, which must stay until Stop; with Fit given, the picture also
    // comes scaled into it, so the window's thread need not scale a large picture. A running decode of
    // another picture is left to end, but its result is dropped.
    void Request(const std::string& FileName, const THeaderList& Headers, int64_t Index, QSize Fit = QSize());
    // Drops the waiting request and the running decode's result, without waiting.
    void Drop();
    // Drops every request and waits for the running decode: afterwards the header list may go.
    void Stop();
    // Decodes started so far.
    int StartedCount() const { return started_; }

  private:
    struct TRequest {
        std::string FileName;
        const THeaderList* Headers = nullptr;
        int64_t Index = -1;
        QSize Fit;
        uint64_t Serial = 0;
    };
    void Start(TRequest Request);
    void Done(uint64_t Serial, int64_t Index, const TPreviewPicture& Picture);

    TPictureDecodeFunction decode_;
    TResultHandler handler_;
    QThreadPool pool_;
    bool busy_ = false;  // a decode was started and its end is not yet handled
    TRequest running_;
    std::optional<TRequest> pending_;
    uint64_t lastSerial_ = 0;
    uint64_t wanted_ = 0;  // the request whose result is shown; 0 for none
    int started_ = 0;
};

}  // namespace velmora::gui
