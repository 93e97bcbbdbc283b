// The commands that work on a processed stream: the reports, the tree's cuts (range, GOP, to the end),
// Cut all GOPs, the corrected copy and the sequence end tools.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QSaveFile>
#include <QStatusBar>
#include <QTreeWidget>
#include <QUrl>

#include "about_box.h"
#include "analysis/header_kinds.h"
#include "dialogs.h"
#include "log_panel.h"
#include "present/reports.h"
#include "present/summary.h"
#include "present/summary_json.h"
#include "qt_progress_sink.h"
#include "qt_tree_sink.h"
#include "record_search.h"
#include "tools/corrected_copy.h"
#include "tools/cut_addressing.h"
#include "tools/cut_positions.h"
#include "tools/gop_cut.h"
#include "tools/playable_cut.h"
#include "tools/range_cut.h"
#include "tools/sequence_end.h"
#include "video_form.h"

namespace velmora::gui {
namespace {

// The save request shared by both text reports and by Save log, which offers only .txt files.
const TSaveRequest kTextFileRequest{QStringLiteral("Text files (*.txt)"), QStringLiteral("txt")};
// Five seconds: how long the Go to "Not found" message stays in the status bar before it clears by
// itself.
constexpr int kStatusMessageMs = 5000;
// Settings key read by SequenceEndAgreed: a stored 0 means the user ticked not to be asked again;
// a missing key reads as 1, so the question is asked.
const std::string kAskBeforeSequenceEnd = "AskBeforeSequenceEnd";
// The summary as the command line's text or, for a name ending in .json, its JSON.
const TSaveRequest kSummaryFileRequest{QStringLiteral("Text files (*.txt);;JSON files (*.json)"),
                                       QStringLiteral("txt")};
// Cut pieces and the corrected copy are saved as .m2v; SaveCorrectedClicked takes a copy of this
// request and turns off the dialog's own overwrite question.
const TSaveRequest kMpegFileRequest{QStringLiteral("MPEG files (*.m2v)"), QStringLiteral("m2v")};

// Turns a Qt file name into the local 8-bit form the tools take, the same conversion StartClicked
// used to open the stream, so both refer to the same file.
std::string FileSystemName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

}  // namespace

// BeginCommand refuses while a job runs and clears any past abort; the report is then written on
// this thread, straight from the finished analysis' header list.
void TVideoForm::SaveMpegInformationClicked() {
    // Without an analysis of the file shown there is nothing to write: no dialog either.
    if (!FStream || !BeginCommand()) {
        return;
    }
    const std::optional<QString> name = FDialogs.SaveFileName(this, kTextFileRequest);
    if (name) {
        SaveFrameStructureReport(FStream->Headers(), FStream->FileName(), FileSystemName(*name));
    }
}

// Same guard and dialog as the MPEG information report; only the report writer differs.
void TVideoForm::SaveDisplayOrderClicked() {
    // Without an analysis of the file shown there is nothing to write: no dialog either.
    if (!FStream || !BeginCommand()) {
        return;
    }
    const std::optional<QString> name = FDialogs.SaveFileName(this, kTextFileRequest);
    if (name) {
        SaveDisplayOrderReport(FStream->Headers(), FStream->FileName(), FileSystemName(*name));
    }
}

// Decides for Set Start, Set Finish and the tree menu whether the selected node can give a cut
// position; any node yields nothing while a job runs.
std::optional<int64_t> TVideoForm::SelectedPictureIndex() const {
    if (!FStream || Busy()) {
        return std::nullopt;
    }
    const QTreeWidgetItem* item = HeaderTree->currentItem();
    if (item == nullptr) {
        return std::nullopt;
    }
    const int64_t index = TQtTreeSink::NodeData(item);
    // Negative node data marks a node without a record; the bounds check keeps the Kind lookup
    // inside the list, and group or sequence headers are turned away.
    if (index < 0 || index >= FStream->Headers().size() ||
        FStream->Headers().Kind(index) != kind::PictureHeader) {
        return std::nullopt;
    }
    return index;
}

// A new TCutPositions is built on each call; every caller does nothing when this answers nothing,
// so the log line is the user's only sign of why.
std::optional<int64_t> TVideoForm::PicturePosition(int64_t Index) {
    const std::optional<int64_t> position = TCutPositions(FStream->FileName(), FStream->Headers()).At(Index);
    if (!position) {
        AddLog(
            logkind::Error,
            "The cut position is not found: " + FStream->FileName() + " has changed since it was analysed!",
            colour::Red);
    }
    return position;
}

// Walks the list from record 0 on each call. Example: kinds sequence, GOP, picture, picture at
// records 0 to 3 give 2 for Index 3 and 0 for Index 1.
int64_t TVideoForm::PictureNumber(int64_t Index) const {
    int64_t number = 0;
    for (int64_t i = 0; i <= Index; ++i) {
        number += FStream->Headers().Kind(i) == kind::PictureHeader ? 1 : 0;
    }
    return number;
}

std::optional<std::pair<int64_t, int64_t>> TVideoForm::SelectedGop() const {
    const QTreeWidgetItem* item = HeaderTree->currentItem();
    if (!FStream || Busy() || item == nullptr) {
        return std::nullopt;
    }
    // The GOP list is rebuilt on every call; GopOfEntry picks the GOP that the node's record
    // belongs to, and nothing when it belongs to none.
    const std::vector<TGopEntry> gops = ListGops(FStream->Headers());
    const std::optional<size_t> gop = GopOfEntry(gops, TQtTreeSink::NodeData(item));
    if (!gop) {
        return std::nullopt;
    }
    // Example: GOPs whose first pictures are records 5, 40 and 80; a node in the second gives (40,
    // 80), one in the last gives (80, -1), which RunPictureCut turns into the end of the file.
    return std::pair(gops[*gop].Picture, *gop + 1 < gops.size() ? gops[*gop + 1].Picture : int64_t{-1});
}

// A selected picture wins; otherwise only a GOP header node gives its GOP's first picture, so a
// sequence header leaves Cut from here disabled.
std::optional<int64_t> TVideoForm::SelectedStartPicture() const {
    if (const std::optional<int64_t> picture = SelectedPictureIndex()) {
        return picture;
    }
    const QTreeWidgetItem* item = HeaderTree->currentItem();
    if (!FStream || Busy() || item == nullptr) {
        return std::nullopt;
    }
    const int64_t index = TQtTreeSink::NodeData(item);
    for (const TGopEntry& gop : ListGops(FStream->Headers())) {
        if (gop.Header == index) {
            return gop.Picture;
        }
    }
    return std::nullopt;
}

// Runs just before the context menu opens, so the cut commands follow the node selected now rather
// than the broader state UpdateCommands set.
void TVideoForm::TreeMenuAboutToShow() {
    const bool picture = SelectedPictureIndex().has_value();
    SetCutStartAction->setEnabled(picture);
    // Set Finish takes a position only from a picture: other records hold none.
    SetCutFinishAction->setEnabled(FFinishEnabled && picture);
    // Cut to file ignores the selection: it uses the start and finish already chosen.
    CutToFileAction->setEnabled(FCutEnabled && !Busy());
    CutThisGopAction->setEnabled(SelectedGop().has_value());
    CutToEndAction->setEnabled(SelectedStartPicture().has_value());
}

// On a failed lookup nothing changes and an earlier start stays; a new start enables Set Finish
// but keeps any earlier finish and FCutEnabled.
void TVideoForm::SetCutStartClicked() {
    const std::optional<int64_t> index = SelectedPictureIndex();
    const std::optional<int64_t> position = index ? PicturePosition(*index) : std::nullopt;
    if (position) {
        FCutStartIndex = *index;
        FCutStart = *position;
        FFinishEnabled = true;
        UpdateCommands();
        ShowCutChoice();
    }
}

void TVideoForm::SetCutFinishClicked() {
    const std::optional<int64_t> index = SelectedPictureIndex();
    const std::optional<int64_t> position = index ? PicturePosition(*index) : std::nullopt;
    if (position) {
        FCutFinishIndex = *index;
        FCutFinish = *position;
        // Once a finish exists Cut to file is enabled even when the finish lies before the start;
        // ShowCutChoice says so in the status bar.
        FCutEnabled = true;
        UpdateCommands();
        ShowCutChoice();
    }
}

// Also called after every page build, since a rebuilt page has new nodes without the marks.
void TVideoForm::ShowCutChoice() {
    if (!FStream) {
        return;
    }
    ShowCutThumbnails();
    // A start counts only while FFinishEnabled and a finish only while FCutEnabled; -1 marks
    // nothing, so after ClearResults every mark goes.
    const int64_t start = FFinishEnabled ? FCutStartIndex : -1;
    const int64_t finish = FCutEnabled ? FCutFinishIndex : -1;
    // Only top-level nodes carry record indexes; each one has its font, background and tooltip set
    // again, which removes the marks of an earlier choice.
    for (int row = 0; row < HeaderTree->topLevelItemCount(); ++row) {
        QTreeWidgetItem* node = HeaderTree->topLevelItem(row);
        const int64_t index = TQtTreeSink::NodeData(node);
        const bool isStart = start >= 0 && index == start;
        const bool isFinish = finish >= 0 && index == finish;
        QFont font = HeaderTree->font();
        font.setBold(isStart || isFinish);
        node->setFont(0, font);
        node->setBackground(0, isStart    ? QBrush(QColor(200, 235, 200))
                               : isFinish ? QBrush(QColor(240, 205, 205))
                                          : QBrush());
        node->setToolTip(0, isStart    ? QStringLiteral("Cut start")
                            : isFinish ? QStringLiteral("Cut finish")
                                       : QString());
    }
    if (start < 0) {
        return;
    }
    // Example: start at picture 12, offset 48000, and finish at picture 30, offset 120000, give
    // "Cut: picture 12 (offset 48000) to picture 30, 72000 bytes".
    QString text = QStringLiteral("Cut: picture %1 (offset %2)").arg(PictureNumber(start)).arg(FCutStart);
    if (finish < 0) {
        text += QStringLiteral(", to be finished with Set Finish");
    } else if (FCutFinish > FCutStart) {
        text +=
            QStringLiteral(" to picture %1, %2 bytes").arg(PictureNumber(finish)).arg(FCutFinish - FCutStart);
    } else {
        text += QStringLiteral(" to picture %1: the finish does not come after the start")
                    .arg(PictureNumber(finish));
    }
    // No timeout: the choice stays until another message replaces it or ClearResults clears it.
    statusBar()->showMessage(text);
}

void TVideoForm::CutToFileClicked() {
    if (!FStream || !BeginCommand()) {
        return;
    }
    const std::optional<QString> name = AskCutTarget();
    if (!name) {
        return;
    }
    // Read after AskCutTarget stored the dialog's check box. When on, the stored record indexes
    // are cut as pictures; when off, the stored byte offsets are copied as they are.
    if (PlayablePiecesAction->isChecked()) {
        RunPictureCut(*name, FCutStartIndex, FCutFinishIndex);
    } else {
        RunRangeCut(*name);
    }
}

// Cuts from the GOP's first picture to the next GOP's first picture, or to the end of the file for
// the last GOP.
void TVideoForm::CutThisGopClicked() {
    const std::optional<std::pair<int64_t, int64_t>> gop = SelectedGop();
    if (!gop || !BeginCommand()) {
        return;
    }
    if (const std::optional<QString> name = AskCutTarget()) {
        RunPictureCut(*name, gop->first, gop->second);
    }
}

void TVideoForm::CutToEndClicked() {
    const std::optional<int64_t> picture = SelectedStartPicture();
    if (!picture || !BeginCommand()) {
        return;
    }
    if (const std::optional<QString> name = AskCutTarget()) {
        RunPictureCut(*name, *picture, -1);
    }
}

// The dialog starts from the current option and may change it; the choice is kept only when the
// user saves, so a cancel leaves the option unchanged.
std::optional<QString> TVideoForm::AskCutTarget() {
    bool playable = PlayablePiecesAction->isChecked();
    const std::optional<QString> name = FDialogs.SaveCutFileName(this, kMpegFileRequest, playable);
    if (name) {
        PlayablePiecesAction->setChecked(playable);
    }
    return name;
}

void TVideoForm::SaveCorrectedClicked() {
    if (!FStream || !BeginCommand()) {
        return;
    }
    TSaveRequest request = kMpegFileRequest;
    request.ConfirmOverwrite = false;  // the window asks its own question
    const std::optional<QString> name = FDialogs.SaveFileName(this, request);
    if (!name) {
        return;
    }
    // Asked here only when the file already exists; declining writes nothing.
    if (QFileInfo::exists(*name) && !FDialogs.ConfirmOverwrite(this, *name)) {
        return;
    }
    RunSaveCorrected(*name);
}

void TVideoForm::CutAllGopsClicked() {
    if (!FStream || !BeginCommand()) {
        return;
    }
    // When a piece to be written already exists, one confirmation covers the whole run; declining
    // cancels every piece.
    if (const std::optional<std::string> taken =
            ExistingGopPiece(FStream->FileName(), FStream->Headers(), {});
        taken && !FDialogs.ConfirmOverwrite(this, QFile::decodeName(QByteArray::fromStdString(*taken)))) {
        return;
    }
    TM2VStream* stream = FStream.get();
    TGopCutOptions options;
    options.Playable.Playable = PlayablePiecesAction->isChecked();
    // The job holds the raw analyser pointer; OpenFile and StartClicked replace FStream only after
    // BeginCommand, which refuses while the job runs.
    RunJob(TJob::GopCut, [stream, options, hooks = WorkerHooks()] {
        CutAllGops(stream->FileName(), stream->Summary().FFileSize, stream->Headers(), hooks, options);
    });
}

// The question comes only after BeginCommand has accepted the command; deleting the end code is
// never asked about.
void TVideoForm::SetSequenceEndClicked() {
    if (!FStream || !BeginCommand() || !SequenceEndAgreed()) {
        return;
    }
    RunSequenceEndTool(true);
}

void TVideoForm::DeleteSequenceEndClicked() {
    if (!FStream || !BeginCommand()) {
        return;
    }
    RunSequenceEndTool(false);
}

void TVideoForm::RunRangeCut(const QString& Target) {
    const std::string source = FStream->FileName();
    const std::string target = FileSystemName(Target);
    // The job gets copies of the names and offsets rather than reading the window's fields from
    // the worker thread.
    const int64_t start = FCutStart;
    const int64_t finish = FCutFinish;
    // A long range is a long copy: it runs beside the window like the other long work.
    RunJob(TJob::Tool, [source, target, start, finish, hooks = WorkerHooks()] {
        CutRangeWithLog(source, target, start, finish, hooks);
    });
}

void TVideoForm::RunPictureCut(const QString& Target, int64_t FirstPicture, int64_t FinishPicture) {
    const THeaderList& headers = FStream->Headers();
    const bool playable = PlayablePiecesAction->isChecked();
    int64_t first = FirstPicture;
    if (playable) {
        const std::optional<int64_t> intra = PlayableStartPicture(headers, first);
        if (!intra) {
            AddLog(logkind::Error,
                   "A playable cut can not start at picture " + std::to_string(PictureNumber(first)) +
                       ": no I picture comes before it!",
                   colour::Red);
            return;
        }
        if (*intra != first) {
            AddLog(logkind::Information,
                   "The cut starts at picture " + std::to_string(PictureNumber(*intra)) +
                       ", the I picture of its GOP, instead of picture " +
                       std::to_string(PictureNumber(first)) + ".",
                   colour::Blue);
            first = *intra;
        }
    }
    const std::optional<int64_t> start = PicturePosition(first);
    // -1 means the end of the file: the file size is the finish offset, with no position lookup.
    const std::optional<int64_t> finish = FinishPicture < 0
                                              ? std::optional<int64_t>(FStream->Summary().FFileSize)
                                              : PicturePosition(FinishPicture);
    // PicturePosition has already logged why.
    if (!start || !finish) {
        return;
    }
    const TM2VStream* stream = FStream.get();
    const std::string target = FileSystemName(Target);
    RunJob(TJob::Tool, [stream, target, first, start, finish, playable, hooks = WorkerHooks()] {
        if (playable) {
            CutPlayableWithLog(stream->FileName(), target, stream->Headers(), first, *start, *finish, false,
                               hooks);
        } else {
            CutRangeWithLog(stream->FileName(), target, *start, *finish, hooks);
        }
    });
}

void TVideoForm::RunSaveCorrected(const QString& Target) {
    const TM2VStream* stream = FStream.get();
    const std::string target = FileSystemName(Target);
    RunJob(TJob::Tool, [stream, target, hooks = WorkerHooks()] {
        // When the kept foreign block list holds as many entries as the analysis counted, it is
        // complete and is written directly.
        if (stream->Summary().FUnformattedCount <= static_cast<int64_t>(stream->ForeignBlocks().size())) {
            SaveCorrectedWithLog(stream->FileName(), stream->ForeignBlocks(), target, hooks,
                                 stream->Summary().FFileSize);
            return;
        }
        // The analysis kept only the first blocks of a long cut list: a quick scan lists them all.
        std::unique_ptr<TM2VStream> whole;
        try {
            whole = std::make_unique<TM2VStream>(stream->FileName());
        } catch (const EParserFileException& e) {
            // The box goes out through the hooks; the rethrow then lets RunJob record the error,
            // which JobDone shows as an error box too.
            hooks.ShowMessageBox(e.Message());
            throw;
        }
        whole->ParseStream(TAnalysisOptions{});
        whole->CloseFile();
        SaveCorrectedWithLog(whole->FileName(), whole->ForeignBlocks(), target, hooks,
                             whole->Summary().FFileSize);
    });
}

void TVideoForm::RunSequenceEndTool(bool Set) {
    // Only the last bytes of the file are read or written: quick enough for this thread.
    if (Set) {
        // Runs on this thread with WindowHooks, so no job starts and Busy stays false throughout.
        SetSequenceEndWithLog(FStream->FileName(), WindowHooks());
    } else {
        DeleteSequenceEndWithLog(FStream->FileName(), WindowHooks());
    }
}

// Needs neither BeginCommand nor a stream, so the log can be saved while a job runs.
void TVideoForm::SaveLogClicked() {
    const std::optional<QString> name = FDialogs.SaveFileName(this, kTextFileRequest);
    if (!name) {
        return;
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    QSaveFile file(*name);
    const QByteArray text = (FLog->ShownText() + QLatin1Char('\n')).toUtf8();
    // A short write counts as a failure, just like a failed open or commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        FDialogs.ShowError(this, QStringLiteral("Unable to write the log to ") + *name +
                                     QStringLiteral(": ") + file.errorString());
    }
}

void TVideoForm::GoToClicked() {
    if (!FStream || !BeginCommand()) {
        return;
    }
    const std::optional<TGoToRequest> request = FDialogs.AskGoTo(this);
    if (!request) {
        return;
    }
    // FindRecord searches the whole header list; ShowRecord then moves the page to the record and
    // selects its node.
    if (const std::optional<int64_t> index = FindRecord(FStream->Headers(), *request)) {
        ShowRecord(*index);
    } else {
        statusBar()->showMessage(QStringLiteral("Not found: ") + request->Text, kStatusMessageMs);
    }
}

// Reads the labels in caption order, so the text is what they show: only captions until an
// analysis ends, the summary after it.
QString TVideoForm::SummaryText() const {
    QStringList lines;
    for (const TSummaryLabel& caption : SummaryCaptions()) {
        lines.append(FLabels.at(caption.Item)->text());
    }
    return lines.join(QLatin1Char('\n'));
}

void TVideoForm::CopySummaryClicked() {
    if (!FStream || !BeginCommand()) {
        return;
    }
    QApplication::clipboard()->setText(SummaryText());
}

void TVideoForm::ExportSummaryClicked() {
    if (!FStream || !BeginCommand()) {
        return;
    }
    const std::optional<QString> name = FDialogs.SaveFileName(this, kSummaryFileRequest);
    if (!name) {
        return;
    }
    QSaveFile file(*name);
    // Only the name's ending decides, ignoring case: .json gives the JSON of summary, foreign
    // blocks, record count, mode and messages indented by 2; any other name gives the file name,
    // then the label lines.
    const QByteArray text =
        name->endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)
            ? QByteArray::fromStdString(SummaryJson(FStream->Summary(), FStream->ForeignBlocks(),
                                                    FStream->HeaderCount(), FileSystemName(FFileName),
                                                    FAnalysisMode, FAnalysisMessages)
                                            .dump(2) +
                                        '\n')
            : (FFileName + QLatin1Char('\n') + SummaryText() + QLatin1Char('\n')).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        FDialogs.ShowError(this, QStringLiteral("Unable to write the summary to ") + *name +
                                     QStringLiteral(": ") + file.errorString());
    }
}

bool TVideoForm::SequenceEndAgreed() {
    if (FSequenceEndAgreed || FSettingsStore.ReadInt(kAskBeforeSequenceEnd).value_or(1) == 0) {
        return true;
    }
    bool dontAskAgain = false;
    const QString question = QStringLiteral(
                                 "Set SEQUENCE_END changes the file in place: the sequence end code "
                                 "(4 bytes) is appended to ") +
                             QString::fromStdString(FStream->FileName()) + QStringLiteral(". Go on?");
    if (!FDialogs.ConfirmInPlaceChange(this, question, dontAskAgain)) {
        return false;
    }
    // Agreeing lasts only for this run unless the box was ticked, which also stores 0 so later
    // runs never ask.
    FSequenceEndAgreed = true;
    if (dontAskAgain) {
        FSettingsStore.WriteInt(kAskBeforeSequenceEnd, 0);
    }
    return true;
}

void TVideoForm::HelpClicked() {
    FDialogs.ShowHelp(this);
}

void TVideoForm::VisitHomePageClicked() {
    // When no browser can be opened, the error names the address so the user can open it by hand.
    if (!FDialogs.OpenUrl(HomePageUrl())) {
        FDialogs.ShowError(this, BrowserFailureText(HomePageUrl()));
    }
}

void TVideoForm::AboutClicked() {
    FDialogs.ShowAbout(this);
}

// Goes through close(), so closeEvent runs just as it does for the window's own close button.
void TVideoForm::CloseClicked() {
    close();
}

}  // namespace velmora::gui
