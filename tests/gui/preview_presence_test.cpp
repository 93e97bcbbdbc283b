// The window has its preview pane, toggle and cut thumbnails exactly when the program is built with
// the preview.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "gui_test_support.h"

using namespace velmora;
using namespace velmora::gui;

class TPreviewPresenceTest : public QObject {
    Q_OBJECT
  private slots:
    // Settings are redirected once, before any window creates a QSettings.
    void initTestCase() { test::UseScratchSettings(settingsDir_); }

    void paneExistsOnlyWithThePreview() {
#ifdef VELMORA_WITH_PREVIEW
        // built mirrors the build switch, so every comparison below passes in both kinds of build.
        const bool built = true;
#else
        const bool built = false;
#endif
        test::ClearSettings();
        test::TScriptedDialogs dialogs;
        TQtSettingsStore store;
        {
            TVideoForm form(dialogs, store);
            form.show();
            QCOMPARE(form.findChild<QWidget*>(QStringLiteral("PreviewPane")) != nullptr, built);
            QCOMPARE(form.findChild<QAction*>(QStringLiteral("ShowPreviewAction")) != nullptr, built);
            QCOMPARE(form.findChild<QMenu*>(QStringLiteral("ViewMenu")) != nullptr, built);
            QCOMPARE(form.findChild<QLabel*>(QStringLiteral("CutStartThumbnail")) != nullptr, built);
            form.close();
        }
        // Without the preview the window must not even write the toggle's key.
        QCOMPARE(test::WindowSettings().contains(QStringLiteral("PreviewShown")), built);
    }

  private:
    QTemporaryDir settingsDir_;
};

QTEST_MAIN(TPreviewPresenceTest)
#include "preview_presence_test.moc"
