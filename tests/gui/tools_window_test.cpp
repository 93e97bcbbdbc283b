// The tools from the window: the reports with their dialogs, the tree's cuts, Cut all GOPs, the
// corrected copy with its overwrite question, and the sequence end commands.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "gui_test_support.h"
#include "log_panel.h"
#include "present/summary.h"
#include "qt_tree_sink.h"
#include "tools/cut_addressing.h"
#include "tools/cut_positions.h"
#include "tools/gop_cut.h"

using namespace velmora;
using namespace velmora::gui;

namespace {

// Finds a window command by its Qt object name, so the tests trigger actions directly instead of
// opening menus, including menu items that are hidden.
QAction* Action(TVideoForm& form, const char* name) {
    return form.findChild<QAction*>(QString::fromLatin1(name));
}

// An unreadable or absent file gives an empty array, so a comparison with expected non-empty
// content fails instead of ending the test run.
QByteArray ReadAll(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of a stream in its own folder, so the tools may change it and write beside it.
QString CopyInto(const QTemporaryDir& dir, const QString& source) {
    // The copy keeps the source's file name, so anything a tool writes beside the stream stays
    // inside the temporary folder and is removed with it.
    const QString copy = dir.filePath(QFileInfo(source).fileName());
    QFile::copy(source, copy);
    return copy;
}

// One log row as the tests compare it: its text, the numeric kind the log panel stores (the tests
// expect 1 or 2) and its colour.
struct TLastLine {
    QString Text;
    int Kind;
    QColor Colour;
};

// Walks back from the newest row until a row's text starts with prefix, stopping at row 0 if none
// does. Example: rows "SEQUENCE_END code was not deleted!" then a reason line; with prefix
// "SEQUENCE_END" the reason row is passed over and the failure line is returned.
TLastLine LastLine(const TVideoForm& form, const QString& prefix = QString()) {
    int row = form.Log()->topLevelItemCount() - 1;
    // A failure may be followed by a line with its reason.
    while (row > 0 && !form.Log()->EntryText(row).startsWith(prefix)) {
        --row;
    }
    return {form.Log()->EntryText(row), form.Log()->EntryKind(row), form.Log()->EntryColour(row)};
}

// The tree nodes of picture records on the current page.
QList<QTreeWidgetItem*> PictureNodes(QTreeWidget* tree) {
    // Only top-level items are scanned, and a picture is recognised solely by the caption suffix "
    // - Frame". The list keeps tree order, so index 0 is the first picture on the page, which the
    // status messages call picture 1.
    QList<QTreeWidgetItem*> nodes;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QString caption = tree->topLevelItem(i)->text(0);
        if (caption.endsWith(QStringLiteral(" - Frame"))) {
            nodes.append(tree->topLevelItem(i));
        }
    }
    return nodes;
}

// The stream with its repeated sequence headers (and their extensions) taken out.
QByteArray WithOneSequenceHeader(const QByteArray& bytes) {
    // Copies byte by byte. seen records that the first 0xB3 start code has passed; skipping is on
    // from each later 0xB3 start code up to the next start code that is neither 0xB3 nor 0xB5.
    // Example: B3 kept, B8 kept, second B3 dropped, its B5 dropped, next B8 kept again.
    QByteArray out;
    bool seen = false;
    bool skipping = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The i + 3 bound keeps the fourth byte in range; a prefix within the last three bytes is
        // just copied under the current state.
        if (i + 3 < bytes.size() && bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            const auto value = static_cast<uint8_t>(bytes[i + 3]);
            if (value == 0xB3) {
                // The first header sees seen still false and is kept; every later one turns
                // skipping on.
                skipping = seen;
                seen = true;
            } else if (value != 0xB5) {
                skipping = false;
            }
        }
        if (!skipping) {
            out.append(bytes[i]);
        }
    }
    return out;
}

}  // namespace

// Each slot builds its own window on a fresh TScriptedDialogs and TQtSettingsStore, so scripted
// answers and recorded requests never carry from one test into another; within one test, several
// windows share a store to show what is remembered.
class TToolsWindowTest : public QObject {
    Q_OBJECT
  private slots:
    // Points settings at the scratch folder once, before any test runs; the folder is a member so
    // it lives until the last test ends.
    void initTestCase() { test::UseScratchSettings(settingsDir_); }
    // Clearing before each test keeps remembered choices, such as the playable check box or "Don't
    // ask again", from leaking between tests.
    void init() { test::ClearSettings(); }

    void reportsAskForATextFileAndWriteIt() {
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        const QString stream = CopyInto(dir, test::SamplePath());
        QVERIFY(test::OpenAndProcess(form, stream, 2));
        const QString frames = dir.filePath(QStringLiteral("frames.txt"));
        const QString order = dir.filePath(QStringLiteral("order.txt"));
        // Answers are handed out in request order: the first trigger gets frames, the second
        // order, and the third the last answer, which the window treats as a cancelled dialog.
        dialogs.SaveAnswers = {frames, order, QString()};
        Action(form, "SaveMpegInformationAction")->trigger();
        Action(form, "SaveDisplayOrderAction")->trigger();
        Action(form, "SaveDisplayOrderAction")->trigger();  // cancelled: nothing happens
        // The cancelled dialog still counts as a request, hence three; only the first request's
        // filter and suffix are checked.
        QCOMPARE(dialogs.SaveRequests.size(), size_t{3});
        QCOMPARE(dialogs.SaveRequests[0].Filter, QStringLiteral("Text files (*.txt)"));
        QCOMPARE(dialogs.SaveRequests[0].DefaultSuffix, QStringLiteral("txt"));
        // The reports embed the full path the stream was opened under and end lines with CRLF, so
        // the expected prefix is built from that same path.
        QVERIFY(ReadAll(frames).startsWith("Information for " + stream.toUtf8() +
                                           " - Frame Structure.\r\nGOP 000001  I"));
        QVERIFY(
            ReadAll(order).startsWith("Information for " + stream.toUtf8() + " - Display Order.\r\nGOP1  "));
        QVERIFY(dialogs.Errors.isEmpty());

        // An unwritable target is reported in a box, and the window goes on.
        dialogs.SaveAnswers = {QStringLiteral("/nonexistent-folder/report.txt")};
        Action(form, "SaveMpegInformationAction")->trigger();
        QCOMPARE(dialogs.Errors.size(), 1);
    }

    void summaryCopiedAndExported() {
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        form.activateWindow();
        // Qt shortcuts fire only in the active window, so the Ctrl+Shift+C key click below needs
        // the form active first.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // With no processed file there is no summary to copy, so the action starts disabled.
        QVERIFY(!Action(form, "CopySummaryAction")->isEnabled());
        const QString stream = CopyInto(dir, test::SamplePath());
        QVERIFY(test::OpenAndProcess(form, stream, 0));
        QStringList lines;
        // Collects the label texts in SummaryCaptions order, the order the clipboard text, the
        // text export and the JSON labels are all expected to follow.
        for (const TSummaryLabel& caption : SummaryCaptions()) {
            lines.append(form.SummaryLabel(caption.Item)->text());
        }
        QVERIFY(lines.contains(QStringLiteral("Size: 720 x 576")));
        // Clearing first proves the shortcut wrote the clipboard, not text left by an earlier run.
        QApplication::clipboard()->clear();
        QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), lines.join(QLatin1Char('\n')));

        const QString exported = dir.filePath(QStringLiteral("summary.txt"));
        dialogs.SaveAnswers = {exported};
        Action(form, "ExportSummaryAction")->trigger();
        QCOMPARE(dialogs.SaveRequests.back().Filter,
                 QStringLiteral("Text files (*.txt);;JSON files (*.json)"));
        // The text export is the stream path on its own line, then the label lines, each ending in
        // a newline including the last.
        QCOMPARE(QString::fromUtf8(ReadAll(exported)),
                 stream + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));

        // A .json name gets the command line's JSON of the same run.
        const QString exportedJson = dir.filePath(QStringLiteral("summary.json"));
        dialogs.SaveAnswers = {exportedJson};
        Action(form, "ExportSummaryAction")->trigger();
        // Unparsable JSON yields an empty object, so each comparison below fails on its own
        // instead of crashing.
        const QJsonObject json = QJsonDocument::fromJson(ReadAll(exportedJson)).object();
        QCOMPARE(json.value(QStringLiteral("format_version")).toInt(), 1);
        QCOMPARE(json.value(QStringLiteral("file")).toString(), stream);
        // The run above used processing mode 0, which the JSON is expected to name "quick", with
        // no messages recorded.
        QCOMPARE(json.value(QStringLiteral("mode")).toString(), QStringLiteral("quick"));
        QCOMPARE(json.value(QStringLiteral("width")).toInt(), 720);
        QCOMPARE(json.value(QStringLiteral("messages")).toArray().size(), 0);
        QStringList jsonLines;
        for (const QJsonValue& line : json.value(QStringLiteral("labels")).toArray()) {
            jsonLines.append(line.toString());
        }
        QCOMPARE(jsonLines, lines);
    }

    void rangeCutFromTheTreeContextMenu() {
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        const QString stream = CopyInto(dir, test::SamplePath());
        QVERIFY(test::OpenAndProcess(form, stream, 3));
        // The tree is reached through its object name because the test drives it as a user would,
        // by selecting items.
        auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("HeaderTree"));

        // A node that is no picture cannot start a cut.
        tree->setCurrentItem(tree->topLevelItem(0));
        // Called directly, as the context menu would before showing, so the cut actions are
        // enabled or disabled for the current item.
        form.TreeMenuAboutToShow();
        QVERIFY(!Action(form, "SetCutStartAction")->isEnabled());

        const QList<QTreeWidgetItem*> pictures = PictureNodes(tree);
        QVERIFY(pictures.size() > 13);
        // Maps a tree node back to its header record through the index stored on the node and
        // reads the record's file position; the cut marks are compared with these positions.
        const auto position = [&form](QTreeWidgetItem* node) {
            return form.Stream()
                ->Headers()[TQtTreeSink::NodeData(node)]
                .As<TPictureHeaderRecord>()
                .file_position;
        };
        tree->setCurrentItem(pictures[0]);
        form.TreeMenuAboutToShow();
        // Only Set Start is offered at first; Set Finish stays disabled until a start is marked.
        QVERIFY(Action(form, "SetCutStartAction")->isEnabled());
        QVERIFY(!Action(form, "SetCutFinishAction")->isEnabled());
        Action(form, "SetCutStartAction")->trigger();
        QCOMPARE(form.CutStart(), position(pictures[0]));
        // The marked node is shown bold with a tool tip, which the rebuilt-page check below relies
        // on.
        QVERIFY(pictures[0]->font(0).bold());
        QCOMPARE(pictures[0]->toolTip(0), QStringLiteral("Cut start"));
        QCOMPARE(form.statusBar()->currentMessage(),
                 QStringLiteral("Cut: picture 1 (offset %1), to be finished with Set Finish")
                     .arg(form.CutStart()));

        // pictures[12] is picture 13 in the status message; the byte count it shows is finish
        // minus start, the length the cut file must have.
        tree->setCurrentItem(pictures[12]);
        form.TreeMenuAboutToShow();
        QVERIFY(Action(form, "SetCutFinishAction")->isEnabled());
        // Cut to file stays disabled until both marks exist.
        QVERIFY(!Action(form, "CutToFileAction")->isEnabled());
        Action(form, "SetCutFinishAction")->trigger();
        QCOMPARE(form.CutFinish(), position(pictures[12]));
        QVERIFY(Action(form, "CutToFileAction")->isEnabled());
        QCOMPARE(form.statusBar()->currentMessage(),
                 QStringLiteral("Cut: picture 1 (offset %1) to picture 13, %2 bytes")
                     .arg(form.CutStart())
                     .arg(form.CutFinish() - form.CutStart()));
        // The marks stay with their pictures when the page is built again.
        form.findChild<QSpinBox*>(QStringLiteral("PageSizeBox"))->setValue(149);
        // The page size change rebuilt the tree, so the nodes are collected again instead of
        // reusing the old list.
        const QList<QTreeWidgetItem*> rebuilt = PictureNodes(tree);
        // Pictures 1 and 13 carry marks and picture 6, between them, must not.
        QVERIFY(rebuilt[0]->font(0).bold() && rebuilt[12]->font(0).bold() && !rebuilt[5]->font(0).bold());
        QCOMPARE(rebuilt[12]->toolTip(0), QStringLiteral("Cut finish"));

        const QString target = dir.filePath(QStringLiteral("cut.m2v"));
        dialogs.SaveAnswers = {target};
        Action(form, "CutToFileAction")->trigger();
        QVERIFY(test::WaitForJob(form));
        QCOMPARE(dialogs.SaveRequests.back().Filter, QStringLiteral("MPEG files (*.m2v)"));
        QCOMPARE(dialogs.SaveRequests.back().DefaultSuffix, QStringLiteral("m2v"));
        // The file holds the source bytes from the start offset up to, not including, the finish
        // offset. Example: start 100 and finish 5000 give bytes 100 to 4999, 4900 bytes.
        QCOMPARE(ReadAll(target), ReadAll(stream).mid(form.CutStart(), form.CutFinish() - form.CutStart()));
        // A blue last line is what every successful cut in these tests ends with.
        QCOMPARE(LastLine(form).Colour, QColor(0, 0, 255));
    }

    // With one sequence header for the whole stream a cut at an I picture starts at its GOP header.
    void rangeCutOfAStreamWithOneSequenceHeader() {
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        const QString stream = dir.filePath(QStringLiteral("oneseq.m2v"));
        // Builds from the test file a stream with repeated sequence headers taken out; the next
        // line confirms exactly one 0xB3 start code is left.
        const QByteArray bytes =
            WithOneSequenceHeader(ReadAll(QStringLiteral(VELMORA_TEST_DATA_DIR "/pal_gop_seq.m2v")));
        QCOMPARE(bytes.count(QByteArray("\0\0\1\xB3", 4)), 1);
        {
            QFile file(stream);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        const QByteArray gop("\0\0\1\xB8", 4);
        // The first GOP start code is skipped by searching from one past it, giving the second
        // GOP's offset; searching from gop2 + 1 gives the third.
        const qsizetype gop2 = bytes.indexOf(gop, bytes.indexOf(gop) + 1);
        const qsizetype gop3 = bytes.indexOf(gop, gop2 + 1);
        QVERIFY(gop2 > 0 && gop3 > gop2);
        // Both modes run on the same form, reopening the file each time; a page size of 400 brings
        // enough pictures onto one page to reach index 22.
        for (const int mode : {2, 3}) {
            QVERIFY(test::OpenAndProcess(form, stream, mode));
            auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("HeaderTree"));
            form.findChild<QSpinBox*>(QStringLiteral("PageSizeBox"))->setValue(400);
            const QList<QTreeWidgetItem*> pictures = PictureNodes(tree);
            QVERIFY(pictures.size() > 22);
            // Pictures 11 and 23 are the I pictures of GOPs 2 and 3.
            tree->setCurrentItem(pictures[10]);
            form.TreeMenuAboutToShow();
            Action(form, "SetCutStartAction")->trigger();
            tree->setCurrentItem(pictures[22]);
            form.TreeMenuAboutToShow();
            Action(form, "SetCutFinishAction")->trigger();
            // Both marks land on GOP header offsets rather than on the pictures' own positions.
            QCOMPARE(form.CutStart(), int64_t{gop2});
            QCOMPARE(form.CutFinish(), int64_t{gop3});
            const QString target = dir.filePath(QStringLiteral("cut%1.m2v").arg(mode));
            dialogs.SaveAnswers = {target};
            Action(form, "CutToFileAction")->trigger();
            QVERIFY(test::WaitForJob(form));
            // The output is exactly one GOP: the bytes from gop2 up to gop3.
            QCOMPARE(ReadAll(target), bytes.mid(gop2, gop3 - gop2));
        }
    }

    void cutAllGopsWritesPiecesThatJoinToTheSource() {
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        const QString stream = CopyInto(dir, test::SamplePath());

        // Without a header list the tool only says which mode it needs.
        QVERIFY(test::OpenAndProcess(form, stream, 0));
        // The tool still runs as a job, so the test waits even though it only logs.
        Action(form, "CutAllGopsAction")->trigger();
        QVERIFY(test::WaitForJob(form));
        QCOMPARE(LastLine(form).Text,
                 QStringLiteral("You must be in \"Show tree\" processing mode for using this tool."));
        // The mode hint is logged as kind 1 in dark blue, the same colour as the finished message
        // below.
        QCOMPARE(LastLine(form).Kind, 1);
        QCOMPARE(LastLine(form).Colour, QColor(0, 0, 100));

        QVERIFY(test::OpenAndProcess(form, stream, 2));
        // The GOP count from the summary is the number of pieces expected.
        const int64_t gops = form.Stream()->Summary().FGopCount;
        QVERIFY(gops > 1);
        // Kept for comparison after the cut, which must leave the header list as long as it was.
        const int64_t headers = form.Stream()->HeaderCount();
        Action(form, "CutAllGopsAction")->trigger();
        // Right after the trigger the cut runs as a job: the form is busy and Start is disabled
        // until WaitForJob returns.
        QVERIFY(form.Busy());
        QVERIFY(!Action(form, "StartAction")->isEnabled());
        QVERIFY(test::WaitForJob(form));
        const QStringList log = test::LogTexts(form);
        QVERIFY(log.contains(QStringLiteral("Starting GOP cutting...")));
        QCOMPARE(LastLine(form).Text,
                 QStringLiteral("GOP cutting is finished: %1 files with GOPs was created.").arg(gops));
        QCOMPARE(LastLine(form).Colour, QColor(0, 0, 100));
        QCOMPARE(form.Stream()->HeaderCount(), headers);  // the end markers are gone again
        // Concatenating pieces 1 to gops in order must rebuild the source byte for byte, so the
        // pieces neither overlap nor leave gaps.
        QByteArray joined;
        for (int64_t piece = 1; piece <= gops; ++piece) {
            joined += ReadAll(QString::fromStdString(GopPieceName(stream.toStdString(), piece)));
        }
        QCOMPARE(joined, ReadAll(stream));

        // Pieces already there are replaced only when the user agrees.
        const QString first = QString::fromStdString(GopPieceName(stream.toStdString(), 1));
        QFile::remove(first);
        QVERIFY(QFile::copy(test::SamplePath(), first));
        // On refusal no job starts, so Busy is already false without waiting, exactly one question
        // naming piece 1 is recorded, and piece 1 still holds the sample.
        dialogs.OverwriteAnswer = false;
        Action(form, "CutAllGopsAction")->trigger();
        QVERIFY(!form.Busy());
        QCOMPARE(dialogs.OverwriteQuestions, QStringList({OverwriteQuestion(first)}));
        QCOMPARE(ReadAll(first), ReadAll(stream));
        dialogs.OverwriteAnswer = true;
        Action(form, "CutAllGopsAction")->trigger();
        QVERIFY(test::WaitForJob(form));
        // Agreeing lets the cut run; piece 1 goes back to one GOP, shorter than the whole stream.
        QVERIFY(ReadAll(first).size() < ReadAll(stream).size());
    }

    // Cut this GOP and Cut from here to the end, as byte copies and as playable pieces; the save dialog's
    // playable check box is remembered.
    void cutThisGopAndToTheEndFromTheTreeMenu() {
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        const QString stream = CopyInto(dir, test::SamplePath());
        const QByteArray bytes = ReadAll(stream);
        {
            // The form lives in an inner scope so the second window below is created after this
            // one is gone and can learn the choice only from the store.
            TVideoForm form(dialogs, store);
            form.show();
            QVERIFY(test::OpenAndProcess(form, stream, 2));
            auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("HeaderTree"));
            std::vector<int64_t> starts;
            // starts[k] is the cut offset TCutPositions gives for the picture of GOP k + 1,
            // computed from the file and its header list.
            TCutPositions positions(form.Stream()->FileName(), form.Stream()->Headers());
            for (const TGopEntry& gop : ListGops(form.Stream()->Headers())) {
                starts.push_back(*positions.At(gop.Picture));
            }
            QVERIFY(starts.size() > 3);

            // Picture 13 is a B picture of GOP 2.
            const QList<QTreeWidgetItem*> pictures = PictureNodes(tree);
            // Picture 13 lies in GOP 2, so a byte-copy Cut this GOP must write starts[1] up to
            // starts[2].
            tree->setCurrentItem(pictures[12]);
            form.TreeMenuAboutToShow();
            QVERIFY(Action(form, "CutThisGopAction")->isEnabled());
            QVERIFY(Action(form, "CutToEndAction")->isEnabled());
            const QString gop = dir.filePath(QStringLiteral("gop.m2v"));
            dialogs.SaveAnswers = {gop};
            // With playable off the piece is a plain byte copy; the dialog is also checked to have
            // shown the box unchecked.
            dialogs.PlayableAnswer = false;
            Action(form, "CutThisGopAction")->trigger();
            QVERIFY(test::WaitForJob(form));
            QCOMPARE(ReadAll(gop), bytes.mid(starts[1], starts[2] - starts[1]));
            QCOMPARE(dialogs.PlayableShown.back(), false);

            const QString tail = dir.filePath(QStringLiteral("tail.m2v"));
            dialogs.SaveAnswers = {tail};
            dialogs.PlayableAnswer = true;
            Action(form, "CutToEndAction")->trigger();
            QVERIFY(test::WaitForJob(form));
            QVERIFY(test::LogTexts(form).contains(QStringLiteral(
                "The cut starts at picture 11, the I picture of its GOP, instead of picture 13.")));
            QCOMPARE(LastLine(form).Colour, QColor(0, 0, 255));
            const QByteArray piece = ReadAll(tail);
            // Its own sequence header, broken_link set in the GOP header, and an end code.
            QVERIFY(piece.startsWith(bytes.mid(starts[1], 12)));
            QVERIFY(piece.endsWith(QByteArray("\0\0\1\xB7", 4)));
            // Only the 4-byte end code adds length. Example: a 1,000,000-byte source with
            // starts[1] at 50,000 gives a piece of 950,004 bytes.
            QCOMPARE(piece.size(), bytes.size() - starts[1] + 4);
            // The answer given in the save dialog is also reflected in the menu's check state.
            QVERIFY(Action(form, "PlayablePiecesAction")->isChecked());
        }
        // A new window remembers the choice.
        TVideoForm again(dialogs, store);
        QVERIFY(Action(again, "PlayablePiecesAction")->isChecked());
    }

    void abortStopsCutAllGops() {
        QTemporaryDir dir;
        const QString stream = dir.filePath(QStringLiteral("long.m2v"));
        // The stream is 40 copies of the sample, giving the cut many GOPs to write.
        QVERIFY(test::WriteRepeatedSample(stream, 40));
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        QVERIFY(test::OpenAndProcess(form, stream, 3));
        const int64_t gops = form.Stream()->Summary().FGopCount;
        Action(form, "CutAllGopsAction")->trigger();
        QVERIFY(form.Busy());
        // Abort is triggered while the job is still busy; the job then ends with a red kind-2
        // line.
        Action(form, "AbortAction")->trigger();
        QVERIFY(test::WaitForJob(form));
        const TLastLine last = LastLine(form);
        QCOMPARE(last.Text, QStringLiteral("Current operation aborted by user!"));
        QCOMPARE(last.Kind, 2);
        QCOMPARE(last.Colour, QColor(255, 0, 0));
        // The last piece's absence shows the job stopped before writing all GOPs.
        QVERIFY(!QFileInfo::exists(QString::fromStdString(GopPieceName(stream.toStdString(), gops))));
    }

    void saveCorrectedOnlyAfterForeignDataAndAsksBeforeReplacing() {
        const QString foreign = test::TestDataPath(QStringLiteral("foreign_packets.m2v"));
        // When the data file is absent the test is skipped rather than failed.
        if (foreign.isEmpty()) {
            QSKIP("tests/data/foreign_packets.m2v is not there");
        }
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        QVERIFY(test::OpenAndProcess(form, test::SamplePath(), 3));
        // A stream with no foreign data leaves Save corrected disabled; it is enabled only after a
        // file in which foreign data was found.
        QVERIFY(!Action(form, "SaveCorrectedAction")->isEnabled());

        const QString stream = CopyInto(dir, foreign);
        QVERIFY(test::OpenAndProcess(form, stream, 2));
        QVERIFY(Action(form, "SaveCorrectedAction")->isEnabled());
        // The analyser's findings are dark red error lines.
        bool analyserLine = false;
        // Passes if any row is kind 2 in dark red, wherever it is in the log.
        for (int row = 0; row < form.Log()->topLevelItemCount(); ++row) {
            analyserLine |=
                form.Log()->EntryKind(row) == 2 && form.Log()->EntryColour(row) == QColor(100, 0, 0);
        }
        QVERIFY(analyserLine);

        const QString target = dir.filePath(QStringLiteral("corrected.m2v"));
        // The target exists beforehand so the window has to ask before replacing it.
        QFile::copy(test::SamplePath(), target);
        const QByteArray before = ReadAll(target);
        dialogs.OverwriteAnswer = false;
        dialogs.SaveAnswers = {target};
        Action(form, "SaveCorrectedAction")->trigger();
        QVERIFY(test::WaitForJob(form));
        QCOMPARE(dialogs.OverwriteQuestions,
                 QStringList({QStringLiteral("File ") + target + QStringLiteral(" exists! Overwrite ?")}));
        // The window asks the question itself, so the file dialog's own overwrite confirmation is
        // switched off and only one question appears.
        QVERIFY(!dialogs.SaveRequests.back().ConfirmOverwrite);
        // Refusing leaves the existing file exactly as it was.
        QCOMPARE(ReadAll(target), before);

        dialogs.OverwriteAnswer = true;
        dialogs.SaveAnswers = {target};
        Action(form, "SaveCorrectedAction")->trigger();
        QVERIFY(test::WaitForJob(form));
        // The copy is the source without the stretches of the analyser's cut list.
        const QByteArray source = ReadAll(stream);
        // Rebuilds the expected copy from the gaps between foreign blocks. Example: blocks at
        // (100, 20) and (300, 50) keep bytes 0 to 99, 120 to 299 and 350 onward.
        QByteArray expected;
        int64_t kept = 0;
        for (const TDataBlock& block : form.Stream()->ForeignBlocks()) {
            expected += source.mid(kept, block.Position - kept);
            kept = block.Position + block.Length;
        }
        expected += source.mid(kept);
        // At least one stretch was removed.
        QVERIFY(expected.size() < source.size());
        QCOMPARE(ReadAll(target), expected);
        QCOMPARE(LastLine(form).Colour, QColor(0, 0, 255));
    }

    void saveCorrectedListsEveryBlockWhenTheAnalysisKeptOnlyTheFirst() {
        // 1,500 padding packets before the first slice: more than the analysis keeps.
        QTemporaryDir dir;
        const QByteArray sample = ReadAll(test::SamplePath());
        // Offset of the first slice start code, where the packets are inserted.
        const qsizetype slice = sample.indexOf(QByteArray("\x00\x00\x01\x01", 4));
        QVERIFY(slice > 0);
        // A 10-byte packet; 1500 copies add 15,000 bytes before the first slice.
        const QByteArray packet("\x00\x00\x01\xBE\x00\x04\xFF\xFF\xFF\xFF", 10);
        const QString stream = dir.filePath(QStringLiteral("padded.m2v"));
        QFile out(stream);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(sample.left(slice) + packet.repeated(1500) + sample.mid(slice));
        out.close();

        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        QVERIFY(test::OpenAndProcess(form, stream, 0));
        // The analysis counts all 1500 packets but lists only 1000 blocks.
        QCOMPARE(form.Stream()->Summary().FUnformattedCount, 1500);
        QCOMPARE(form.Stream()->ForeignBlocks().size(), size_t{1000});
        const QString target = dir.filePath(QStringLiteral("corrected.m2v"));
        dialogs.SaveAnswers = {target};
        Action(form, "SaveCorrectedAction")->trigger();
        QVERIFY(test::WaitForJob(form));
        // The corrected copy still equals the untouched sample, so the save removes all 1500
        // packets, not only the 1000 listed.
        QCOMPARE(ReadAll(target), sample);
        QCOMPARE(LastLine(form).Colour, QColor(0, 0, 255));
    }

    void openLeavesNothingOfThePreviousFileActive() {
        const QString foreign = test::TestDataPath(QStringLiteral("foreign_packets.m2v"));
        if (foreign.isEmpty()) {
            QSKIP("tests/data/foreign_packets.m2v is not there");
        }
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        QVERIFY(test::OpenAndProcess(form, CopyInto(dir, foreign), 2));
        QVERIFY(Action(form, "SaveCorrectedAction")->isEnabled());
        auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("HeaderTree"));
        QVERIFY(tree->topLevelItemCount() > 0);

        const QString target = dir.filePath(QStringLiteral("written.txt"));
        // Run after each open: no stream, an empty tree, every summary label back to its caption
        // text, and all the file commands disabled.
        const auto expectNothingActive = [&] {
            QVERIFY(form.Stream() == nullptr);
            QCOMPARE(tree->topLevelItemCount(), 0);
            for (const TSummaryLabel& caption : SummaryCaptions()) {
                QCOMPARE(form.SummaryLabel(caption.Item)->text(), QString::fromStdString(caption.Text));
            }
            for (const char* name :
                 {"SaveCorrectedAction", "SaveMpegInformationAction", "SaveDisplayOrderAction",
                  "SetSequenceEndAction", "CutAllGopsAction", "CutToFileAction"}) {
                QVERIFY2(!Action(form, name)->isEnabled(), name);
            }
            // Even called directly, no command asks for a file or writes one.
            dialogs.SaveRequests.clear();
            dialogs.SaveAnswers = {target, target, target};
            form.SaveCorrectedClicked();
            form.SaveMpegInformationClicked();
            form.SaveDisplayOrderClicked();
            QVERIFY(!form.Busy());
            QVERIFY(dialogs.SaveRequests.empty());
            QVERIFY(!QFileInfo::exists(target));
        };
        // Opened without processing: the previous file's results are gone.
        form.findChild<QCheckBox*>(QStringLiteral("ProcessAfterOpenBox"))->setChecked(false);
        form.OpenFile(CopyInto(dir, test::SamplePath()));
        expectNothingActive();
        // Opened and processed, but it cannot be read.
        QVERIFY(test::OpenAndProcess(form, CopyInto(dir, foreign), 2));
        // The path does not exist; the checks that follow expect the failed open to clear
        // everything the previous file left.
        QVERIFY(test::OpenAndProcess(form, QStringLiteral("/nonexistent-folder/missing.m2v"), 2));
        expectNothingActive();
    }

    void setSequenceEndAsksOncePerRunUnlessToldNotTo() {
        QTemporaryDir dir;
        const QString stream = CopyInto(dir, test::SamplePath());
        // Read fresh on each call, so every comparison sees the file's current size.
        const auto size = [&stream] { return QFileInfo(stream).size(); };
        const qint64 original = size();
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        {
            TVideoForm form(dialogs, store);
            form.show();
            QVERIFY(test::OpenAndProcess(form, stream, 0));
            // Refusing the in-place question leaves the file unchanged but still records the
            // question.
            dialogs.InPlaceAnswer = false;
            Action(form, "SetSequenceEndAction")->trigger();
            QCOMPARE(size(), original);
            QCOMPARE(dialogs.InPlaceQuestions.size(), 1);
            QVERIFY(dialogs.InPlaceQuestions.constFirst().contains(stream));
            dialogs.InPlaceAnswer = true;
            // Agreeing appends the 4-byte end code.
            Action(form, "SetSequenceEndAction")->trigger();
            QCOMPARE(size(), original + 4);
            // Taken off again so the next Set has something to append.
            form.DeleteSequenceEndClicked();
            Action(form, "SetSequenceEndAction")->trigger();  // agreed once: not asked again in this run
            QCOMPARE(size(), original + 4);
            // Only two questions in this run: the refusal and the first agreement.
            QCOMPARE(dialogs.InPlaceQuestions.size(), 2);
            form.DeleteSequenceEndClicked();
        }
        {
            // A new run asks again; "Don't ask again" is kept in the settings.
            TVideoForm form(dialogs, store);
            form.show();
            QVERIFY(test::OpenAndProcess(form, stream, 0));
            // InPlaceAnswer is still true from the first window, because the dialogs object is
            // shared.
            dialogs.DontAskAgainAnswer = true;
            Action(form, "SetSequenceEndAction")->trigger();
            QCOMPARE(dialogs.InPlaceQuestions.size(), 3);
            // Leaves the file without the code, so the last window's Set has something to append.
            form.DeleteSequenceEndClicked();
        }
        TVideoForm form(dialogs, store);
        form.show();
        QVERIFY(test::OpenAndProcess(form, stream, 0));
        Action(form, "SetSequenceEndAction")->trigger();
        // The stored "Don't ask again" suppresses the question: the count stays at 3 while the
        // code is still appended.
        QCOMPARE(dialogs.InPlaceQuestions.size(), 3);
        QCOMPARE(size(), original + 4);
    }

    void sequenceEndCommandsChangeTheFileAndLog() {
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        const QString stream = CopyInto(dir, test::SamplePath());
        QVERIFY(test::OpenAndProcess(form, stream, 0));
        const QByteArray original = ReadAll(stream);
        const QByteArray code("\x00\x00\x01\xB7", 4);
        // The sample may already end with the code; the steps assume it does not.
        const bool endsWithCode = original.endsWith(code);

        // Each step gives the command, the expected log text, kind and colour, and the change in
        // file size in bytes.
        const struct {
            bool set;
            QString text;
            int kind;
            QColor colour;
            int sizeChange;
        } steps[] = {
            // From a file without the code: set appends it once, a second set has nothing to do, delete
            // takes it off.
            {true, "SEQUENCE_END code was seted.", 1, QColor(0, 0, 255), 4},
            {true, stream + " already ends with a sequence end code; nothing changed.", 1, QColor(0, 0, 255),
             0},
            {false, "SEQUENCE_END code was deleted.", 1, QColor(0, 0, 255), -4},
            {false, "SEQUENCE_END code was not deleted!", 2, QColor(255, 0, 0), 0},
        };
        if (endsWithCode) {
            // Bring the file to the state the steps start from.
            form.DeleteSequenceEndClicked();
        }
        for (const auto& step : steps) {
            // Measured before each step, so sizeChange is relative to the state the previous step
            // left.
            const qint64 size = QFileInfo(stream).size();
            if (step.set) {
                Action(form, "SetSequenceEndAction")->trigger();
            } else {
                form.DeleteSequenceEndClicked();  // the menu item is hidden
            }
            // The prefix picks the step's own line even when a reason line follows it: the stream
            // path for the "already ends" message, "SEQUENCE_END" otherwise.
            const TLastLine line =
                LastLine(form, step.text.startsWith(stream) ? stream : QStringLiteral("SEQUENCE_END"));
            QCOMPARE(line.Text, step.text);
            QCOMPARE(line.Kind, step.kind);
            QCOMPARE(line.Colour, step.colour);
            QCOMPARE(QFileInfo(stream).size(), size + step.sizeChange);
        }
    }

  private:
    // Scratch settings folder for the whole run; its destructor removes the folder after the last
    // test.
    QTemporaryDir settingsDir_;
};

// Creates the application the widgets and clipboard need and runs every private slot in order.
QTEST_MAIN(TToolsWindowTest)
#include "tools_window_test.moc"
