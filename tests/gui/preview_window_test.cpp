// The preview pane of the window: the selected node's picture, the latest selection winning without
// a queue, a message for an undecodable picture, the toggle kept in the settings, the cut thumbnails.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include "analysis/records.h"
#include "gui_test_support.h"
#include "preview_pane.h"
#include "preview_worker.h"
#include "qt_tree_sink.h"

using namespace velmora;
using namespace velmora::gui;

namespace {

// preview_pal.m2v: 18 pictures; the eleventh in stream order is the closed GOP's last P picture, its
// start code at 26338.
constexpr int kLastP = 10;
// File offset of that picture's start code. It is used both for the expected facts text and to aim
// the damage in undecodablePictureShowsAMessage.
constexpr int64_t kLastPOffset = 26338;

// Each test copies into its own temporary folder, so its file and the cache written beside it are
// fresh.
QString CopyInto(const QTemporaryDir& dir, const QString& source) {
    const QString copy = dir.filePath(QFileInfo(source).fileName());
    QFile::copy(source, copy);
    return copy;
}

// Collects the top-level nodes whose first-column caption contains suffix, in tree order.
QList<QTreeWidgetItem*> TopNodes(QTreeWidget* tree, const QString& suffix) {
    QList<QTreeWidgetItem*> nodes;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0).contains(suffix)) {
            nodes.append(tree->topLevelItem(i));
        }
    }
    return nodes;
}

QList<QTreeWidgetItem*> PictureNodes(QTreeWidget* tree) {
    // Picture nodes are recognised by captions such as "P - Frame" or "I - Frame".
    return TopNodes(tree, QStringLiteral(" - Frame"));
}

// Opens and analyses FileName in Show tree mode, then builds the first page as the user would: the
// window otherwise builds the page once more about a second after the run, and its nodes go.
bool OpenSettled(TVideoForm& form, const QString& FileName) {
    // Mode index 2 is "Show tree" in the ModeBox order.
    if (!test::OpenAndProcess(form, FileName, 2)) {
        return false;
    }
    // The node pointers the tests hold stay valid only as long as this page is not rebuilt.
    form.FirstPageClicked();
    return true;
}

QAction* Action(TVideoForm& form, const char* name) {
    // Finds an action by object name; nullptr when the window has none of that name.
    return form.findChild<QAction*>(QString::fromLatin1(name));
}

// Selects Node and waits until the pane shows the picture PictureNode stands for.
bool SelectAndWait(TVideoForm& form, QTreeWidgetItem* Node, const QTreeWidgetItem* PictureNode) {
    auto* pane = form.findChild<TPreviewPane*>(QStringLiteral("PreviewPane"));
    // The spy exists before the selection changes, so a PictureShown emitted during setCurrentItem
    // is not missed.
    QSignalSpy shown(pane, &TPreviewPane::PictureShown);
    form.findChild<QTreeWidget*>(QStringLiteral("HeaderTree"))->setCurrentItem(Node);
    // NodeData is the header index a node stands for; ShownPicture reports the same kind of index.
    const int64_t wanted = TQtTreeSink::NodeData(PictureNode);
    // Succeeds at once when the wanted picture is already shown, since no signal would come then.
    // Otherwise it waits up to 20 s for one PictureShown and checks that it is the wanted picture.
    return pane->ShownPicture() == wanted || (shown.wait(20000) && pane->ShownPicture() == wanted);
}

}  // namespace

class TPreviewWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { test::UseScratchSettings(settingsDir_); }
    void init() { test::ClearSettings(); }

    void selectingANodeShowsItsPicture() {
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        QVERIFY(OpenSettled(form, CopyInto(dir, test::TestDataPath("preview_pal.m2v"))));
        auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("HeaderTree"));
        auto* pane = form.findChild<TPreviewPane*>(QStringLiteral("PreviewPane"));
        auto* facts = form.findChild<QLabel*>(QStringLiteral("PreviewFacts"));
        auto* image = form.findChild<QLabel*>(QStringLiteral("PreviewImage"));
        const QList<QTreeWidgetItem*> pictures = PictureNodes(tree);
        QCOMPARE(pictures.size(), 18);
        // -1 means no picture has been shown yet.
        QCOMPARE(pane->ShownPicture(), int64_t{-1});

        QVERIFY(SelectAndWait(form, pictures[kLastP], pictures[kLastP]));
        QVERIFY(pane->HasImage());
        QVERIFY(!image->pixmap().isNull());
        QVERIFY(pane->Message().isEmpty());
        const auto record =
            form.Stream()->Headers()[TQtTreeSink::NodeData(pictures[kLastP])].As<TPictureHeaderRecord>();
        // At 25 fps the frame part of the time code is the temporal reference, zero-padded to two
        // digits. For example, temporal_reference 7 gives "00:00:00.07".
        QCOMPARE(facts->text(),
                 QStringLiteral("P - Frame\nDisplay index: %1\nTime code: 00:00:00.%2 (25 fps)\n"
                                "Temporal reference: %3\nOffset: %4")
                     .arg(record.display_index)
                     .arg(record.temporal_reference, 2, 10, QLatin1Char('0'))
                     .arg(record.temporal_reference)
                     .arg(kLastPOffset));

        // A child line shows its picture; a GOP header the picture it starts; the same picture again
        // is not decoded again.
        QVERIFY(SelectAndWait(form, pictures[0]->child(0), pictures[0]));
        QVERIFY(facts->text().startsWith(QStringLiteral("I - Frame\n")));
        const QList<QTreeWidgetItem*> gops = TopNodes(tree, QStringLiteral("Group of pictures header"));
        QCOMPARE(gops.size(), 2);
        // The second GOP header leads to the fourteenth picture node, the first picture of that
        // GOP.
        QVERIFY(SelectAndWait(form, gops[1], pictures[13]));
        // DecodesStarted counts decodes begun. Selecting a child line of the picture already shown
        // must not start another.
        const int decodes = pane->DecodesStarted();
        tree->setCurrentItem(pictures[13]->child(2));
        QCOMPARE(pane->DecodesStarted(), decodes);

        // Another file: nothing of the previous one stays.
        form.OpenFile(CopyInto(dir, test::SamplePath()));
        QVERIFY(test::WaitForJob(form));
        // Clearing the selection after the new file shows that the pane kept nothing from the old
        // file.
        tree->setCurrentItem(nullptr);
        QCOMPARE(pane->ShownPicture(), int64_t{-1});
        QVERIFY(!pane->HasImage());
    }

    void latestSelectionWinsWithoutAQueue() {
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        QVERIFY(OpenSettled(form, CopyInto(dir, test::TestDataPath("preview_pal.m2v"))));
        auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("HeaderTree"));
        auto* pane = form.findChild<TPreviewPane*>(QStringLiteral("PreviewPane"));
        const QList<QTreeWidgetItem*> pictures = PictureNodes(tree);
        QSignalSpy shown(pane, &TPreviewPane::PictureShown);
        // The spy and counter start after OpenSettled, so only the loop's selections count.
        const int before = pane->DecodesStarted();
        // Moving through every picture faster than they decode: the first one starts, each later one
        // replaces the one waiting, and only the last is shown.
        for (QTreeWidgetItem* node : pictures) {
            tree->setCurrentItem(node);
        }
        QVERIFY(shown.wait(20000));
        // The extra wait gives any further, unexpected PictureShown time to arrive before the
        // signals are counted.
        QTest::qWait(200);
        // Eighteen selections start only two decodes. The first starts at once, and each later
        // request replaces the one waiting, leaving only the last.
        QCOMPARE(pane->DecodesStarted() - before, 2);
        // The first decode's result is not shown, because newer selections followed it.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).at(0).toLongLong(), qlonglong{TQtTreeSink::NodeData(pictures.last())});
        QCOMPARE(pane->ShownPicture(), int64_t{TQtTreeSink::NodeData(pictures.last())});
    }

    void workerDropsStaleResultsAndWaitsOnStop() {
        THeaderList headers;
        QMutex mutex;
        QList<int64_t> decoded;
        // Each decode takes 50 ms and records its index. The mutex guards decoded, since the
        // worker calls this apart from the test's own code path.
        const auto decode = [&](const std::string&, const THeaderList&, int64_t Index) {
            QThread::msleep(50);
            const QMutexLocker lock(&mutex);
            decoded.append(Index);
            return TPreviewPicture{};
        };
        QList<int64_t> handled;
        // The second callback receives every result the worker keeps, and handled lists their
        // indexes in order.
        TPreviewWorker worker(decode, [&](int64_t Index, const TPreviewPicture&) { handled.append(Index); });

        // Back to the picture being decoded: its result counts again and the waiting one goes.
        worker.Request("a", headers, 1);
        // Request 1 starts a decode and 2 waits. Asking for 1 again drops the waiting 2 and keeps
        // the running result. Only one decode starts, and only 1 is handled.
        worker.Request("a", headers, 2);
        worker.Request("a", headers, 1);
        QTRY_COMPARE(handled, QList<int64_t>{1});
        QCOMPARE(worker.StartedCount(), 1);

        // Stop waits for the running decode and drops its result and the waiting request.
        worker.Request("a", headers, 3);
        worker.Request("a", headers, 4);
        // Stop returns only after decode 3 has ended, since it is in decoded. Neither 3 nor the
        // waiting 4 reaches handled, and 4 is never decoded.
        worker.Stop();
        QCOMPARE(decoded, (QList<int64_t>{1, 3}));
        // After Stop the worker still accepts new requests and decodes them.
        worker.Request("a", headers, 5);
        QTRY_COMPARE(handled, (QList<int64_t>{1, 5}));
        QCOMPARE(decoded, (QList<int64_t>{1, 3, 5}));
    }

    void undecodablePictureShowsAMessage() {
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        const QString stream = CopyInto(dir, test::TestDataPath("preview_pal.m2v"));
        QVERIFY(OpenSettled(form, stream));
        // The P picture's slices overwritten after the analysis.
        QFile file(stream);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Writes 1000 bytes of 0xFF, starting 200 bytes past the P picture's start code. The
        // analysis is already done, so the header list still lists the picture but its decode
        // fails.
        QVERIFY(file.seek(kLastPOffset + 200));
        QVERIFY(file.write(QByteArray(1000, '\xFF')) == 1000);
        file.close();

        auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("HeaderTree"));
        auto* pane = form.findChild<TPreviewPane*>(QStringLiteral("PreviewPane"));
        const QList<QTreeWidgetItem*> pictures = PictureNodes(tree);
        QVERIFY(SelectAndWait(form, pictures[kLastP], pictures[kLastP]));
        QVERIFY(!pane->HasImage());
        QVERIFY2(pane->Message().contains(QStringLiteral("is damaged")), qPrintable(pane->Message()));
        // The message takes the image's place in the image label.
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("PreviewImage"))->text(), pane->Message());
        QVERIFY(form.findChild<QLabel*>(QStringLiteral("PreviewFacts"))->text().startsWith("P - Frame"));
        // A picture that cannot be decoded raises no error dialog.
        QVERIFY(dialogs.Errors.isEmpty());

        // The pictures before it still show.
        QVERIFY(SelectAndWait(form, pictures[0], pictures[0]));
        QVERIFY(pane->HasImage());
        QVERIFY(pane->Message().isEmpty());
    }

    void toggleIsRememberedAndAHiddenPaneDecodesNothing() {
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        const QString stream = CopyInto(dir, test::TestDataPath("preview_pal.m2v"));
        {
            TVideoForm form(dialogs, store);
            form.show();
            auto* pane = form.findChild<TPreviewPane*>(QStringLiteral("PreviewPane"));
            // After ClearSettings the pane starts shown.
            QVERIFY(Action(form, "ShowPreviewAction")->isChecked());
            QVERIFY(pane->isVisible());
            // The pane is hidden before the file is opened, so no decode may start at any point.
            Action(form, "ShowPreviewAction")->trigger();
            QVERIFY(!pane->isVisible());
            QVERIFY(OpenSettled(form, stream));
            auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("HeaderTree"));
            tree->setCurrentItem(PictureNodes(tree).at(3));
            QTest::qWait(100);
            // A hidden pane starts no decode even with a picture selected.
            QCOMPARE(pane->DecodesStarted(), 0);
            form.close();
        }
        // Closing the form stores the hidden state as 0.
        QCOMPARE(test::WindowSettings().value(QStringLiteral("PreviewShown")).toInt(), 0);
        {
            TVideoForm form(dialogs, store);
            form.show();
            auto* pane = form.findChild<TPreviewPane*>(QStringLiteral("PreviewPane"));
            // The second form starts from the stored 0: the action is unchecked and the pane
            // hidden.
            QVERIFY(!Action(form, "ShowPreviewAction")->isChecked());
            QVERIFY(!pane->isVisible());
            QVERIFY(OpenSettled(form, stream));
            auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("HeaderTree"));
            const QList<QTreeWidgetItem*> pictures = PictureNodes(tree);
            tree->setCurrentItem(pictures.at(3));
            // Shown again, the pane decodes the selected picture.
            QSignalSpy shown(pane, &TPreviewPane::PictureShown);
            // F3 shows the pane again. It then decodes the current selection without the selection
            // being changed again.
            QTest::keyClick(&form, Qt::Key_F3);
            QVERIFY(pane->isVisible());
            QVERIFY(shown.wait(20000));
            QCOMPARE(pane->ShownPicture(), int64_t{TQtTreeSink::NodeData(pictures.at(3))});
            form.close();
        }
        QCOMPARE(test::WindowSettings().value(QStringLiteral("PreviewShown")).toInt(), 1);
    }

    void cutPointsGetThumbnails() {
        QTemporaryDir dir;
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        TVideoForm form(dialogs, store);
        form.show();
        QVERIFY(OpenSettled(form, CopyInto(dir, test::TestDataPath("preview_pal.m2v"))));
        auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("HeaderTree"));
        auto* start = form.findChild<QLabel*>(QStringLiteral("CutStartThumbnail"));
        auto* finish = form.findChild<QLabel*>(QStringLiteral("CutFinishThumbnail"));
        // Neither thumbnail shows before any cut point is set.
        QVERIFY(!start->isVisible());
        QVERIFY(!finish->isVisible());
        const QList<QTreeWidgetItem*> pictures = PictureNodes(tree);
        tree->setCurrentItem(pictures[0]);
        // Each cut button takes the node selected at that moment.
        form.SetCutStartClicked();
        tree->setCurrentItem(pictures[kLastP]);
        form.SetCutFinishClicked();
        QVERIFY(start->isVisible());
        QVERIFY(finish->isVisible());
        // Thumbnails arrive later than the button press, hence the polling checks. The start
        // thumbnail is 32 pixels high.
        QTRY_VERIFY(!start->pixmap().isNull());
        QTRY_VERIFY(!finish->pixmap().isNull());
        QCOMPARE(start->pixmap().height(), 32);
        QCOMPARE(start->toolTip(), QStringLiteral("Cut start"));

        // Opening another file hides both thumbnails again.
        form.OpenFile(CopyInto(dir, test::SamplePath()));
        QVERIFY(test::WaitForJob(form));
        QVERIFY(!start->isVisible());
        QVERIFY(!finish->isVisible());
    }

  private:
    QTemporaryDir settingsDir_;
};

QTEST_MAIN(TPreviewWindowTest)
#include "preview_window_test.moc"
