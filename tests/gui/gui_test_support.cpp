// Scripted dialogs and the waits of the window tests.
#include "gui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "log_panel.h"
#include "settings/settings.h"

namespace velmora::gui::test {

namespace {

// Takes the next scripted answer from the front of the list. An exhausted list and an empty entry
// both give nullopt, which the window reads as Cancel. A script of {"", name} therefore cancels
// the first dialog and answers the second.
std::optional<QString> TakeAnswer(QStringList& answers) {
    const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
    if (answer.isEmpty()) {
        return std::nullopt;
    }
    return answer;
}

// A copy of Original in the program's scratch folder, made once; empty when Original is not there.
QString ScratchCopy(const QString& Original) {
    // Function-local static, so one scratch folder lives until the test program exits. Copies made
    // by earlier calls stay valid, and later calls for the same name return the same copy.
    static const QTemporaryDir scratch;
    const QString copy = scratch.filePath(QFileInfo(Original).fileName());
    // An existing copy is reused and not copied again. Changes a test makes to that copy are seen
    // by later callers in the same run. The result is empty when the folder could not be made or
    // the copy failed.
    if (!scratch.isValid() || (!QFileInfo::exists(copy) && !QFile::copy(Original, copy))) {
        return QString();
    }
    return copy;
}

}  // namespace

std::optional<QString> TScriptedDialogs::OpenFileName(QWidget*) {
    return TakeAnswer(OpenAnswers);
}

std::optional<QString> TScriptedDialogs::SaveFileName(QWidget*, const TSaveRequest& request) {
    // Each request is recorded before answering, so a test can check what the window asked for
    // even when the scripted answer is Cancel.
    SaveRequests.push_back(request);
    return TakeAnswer(SaveAnswers);
}

std::optional<QString> TScriptedDialogs::SaveCutFileName(QWidget*, const TSaveRequest& request,
                                                         bool& Playable) {
    SaveRequests.push_back(request);
    // Records the check box state the window offered, before it may be changed below.
    PlayableShown.push_back(Playable);
    std::optional<QString> name = TakeAnswer(SaveAnswers);
    // The check box is only written when a name came back and a scripted value exists. On Cancel,
    // or with no PlayableAnswer, the caller keeps the value it showed.
    if (name && PlayableAnswer) {
        Playable = *PlayableAnswer;
    }
    return name;
}

bool TScriptedDialogs::ConfirmOverwrite(QWidget*, const QString& FileName) {
    OverwriteQuestions.append(OverwriteQuestion(FileName));
    return OverwriteAnswer;
}

bool TScriptedDialogs::ConfirmInPlaceChange(QWidget*, const QString& Question, bool& DontAskAgain) {
    InPlaceQuestions.append(Question);
    // The out flag is written on every call, whether the answer is yes or no.
    DontAskAgain = DontAskAgainAnswer;
    return InPlaceAnswer;
}

void TScriptedDialogs::ShowMessage(QWidget*, const QString& text) {
    Messages.append(text);
}

void TScriptedDialogs::ShowError(QWidget*, const QString& text) {
    Errors.append(text);
}

void TScriptedDialogs::ShowAbout(QWidget*) {
    ++AboutCount;
}

void TScriptedDialogs::ShowHelp(QWidget*) {
    ++HelpCount;
}

std::optional<TGoToRequest> TScriptedDialogs::AskGoTo(QWidget*) {
    // Same protocol as TakeAnswer for go-to requests: the front entry is taken, and an empty
    // vector means Cancel.
    if (GoToAnswers.empty()) {
        return std::nullopt;
    }
    const TGoToRequest answer = GoToAnswers.front();
    GoToAnswers.erase(GoToAnswers.begin());
    return answer;
}

bool TScriptedDialogs::OpenUrl(const QUrl& url) {
    Urls.push_back(url);
    return UrlOpens;
}

void UseScratchSettings(const QTemporaryDir& Dir) {
    // Both the native and the INI per-user paths point at Dir, so whichever format QSettings uses
    // on the platform lands in the temporary folder. setPath only affects QSettings objects
    // created afterwards.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.path());
}

QSettings WindowSettings() {
    // A fresh QSettings on the organisation and application names the window uses, so a test reads
    // what the window stored.
    return QSettings(QSettings::UserScope, QString::fromLatin1(kSettingsOrganisation),
                     QString::fromLatin1(kSettingsApplication));
}

void ClearSettings() {
    QSettings settings = WindowSettings();
    settings.clear();
    // sync writes the emptied store out at once, before the next window opens its own QSettings.
    settings.sync();
}

QString SamplePath() {
    return ScratchCopy(QStringLiteral(VELMORA_SOURCE_DIR "/samples/sample.m2v"));
}

// Reads the whole sample into memory once and appends it Copies times. The result is false when
// either file cannot be opened or any write is short. A Copies of zero or less leaves an empty
// target and returns true.
bool WriteRepeatedSample(const QString& FileName, int Copies) {
    QFile sample(QStringLiteral(VELMORA_SOURCE_DIR "/samples/sample.m2v"));
    QFile target(FileName);
    if (!sample.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = sample.readAll();
    for (int i = 0; i < Copies; ++i) {
        if (target.write(bytes) != bytes.size()) {
            return false;
        }
    }
    return true;
}

QString TestDataPath(const QString& Name) {
    return ScratchCopy(QStringLiteral(VELMORA_TEST_DATA_DIR "/") + Name);
}

bool WaitForJob(TVideoForm& Form, int TimeoutMs) {
    // Returns true at once when nothing runs. Otherwise it waits for JobFinished and gives false
    // when TimeoutMs passes first.
    if (!Form.Busy()) {
        return true;
    }
    QSignalSpy finished(&Form, &TVideoForm::JobFinished);
    return finished.wait(TimeoutMs);
}

bool OpenAndProcess(TVideoForm& Form, const QString& FileName, int Mode) {
    // Mode is a ModeBox index. The checked box makes OpenFile start the run itself, so one wait
    // covers both opening and processing.
    Form.findChild<QComboBox*>(QStringLiteral("ModeBox"))->setCurrentIndex(Mode);
    Form.findChild<QCheckBox*>(QStringLiteral("ProcessAfterOpenBox"))->setChecked(true);
    Form.OpenFile(FileName);
    return WaitForJob(Form);
}

QStringList LogTexts(const TVideoForm& Form) {
    QStringList texts;
    // One text per top-level log row, top to bottom.
    for (int row = 0; row < Form.Log()->topLevelItemCount(); ++row) {
        texts.append(Form.Log()->EntryText(row));
    }
    return texts;
}

}  // namespace velmora::gui::test
