// QtDialogs: information, question and error boxes.
#include "qt_dialogs.h"

#include <QMessageBox>

#include "qt_modal.h"
#include "qt_settings_dialogs.h"
#include "platform/log.h"
#include "platform/texts.h"
#include "qt_text.h"

namespace {

// A box brought to the front, as the engine's boxes are made foreground.
// `text` is the engine's (translated here); the caption is the game's title, shown as it is.
// `detail` (UTF-8) is the file or request the message is about, shown under it.
int RunBox(QWidget* owner, QMessageBox::Icon icon, const std::string& text, const char* caption,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
           const std::string& detail = std::string()) {
  QMessageBox box(icon, FromCp932(caption), FromCp932(text.c_str()), buttons, owner);
  if (!detail.empty()) box.setInformativeText(QString::fromStdString(detail));
  box.setDefaultButton(defaultButton);
  box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  box.raise();
  box.activateWindow();
  return ExecUntilStopped(box);
}

}  // namespace

QtDialogs::QtDialogs() { InstallJapaneseTranslation(); }

QWidget* QtDialogs::Owner(bool owned) const {
  // The QPointer turns null when the window is destroyed. A window that is merely hidden is not
  // used as owner either.
  QWidget* w = owner_.data();
  return owned && w && w->isVisible() ? w : nullptr;
}

// Every box is also one line on standard error, so a player who started the game from a
// terminal (or its launcher's log) keeps the message and the path it was about.
void QtDialogs::ShowInformation(const char* text, const char* caption, bool owned) {
  // A script's own box: the game's text, never translated.
  LogMessageBox("info", text);
  RunBox(Owner(owned), QMessageBox::Information, text ? text : "", caption, QMessageBox::Ok, QMessageBox::Ok);
}

MessageBoxAnswer QtDialogs::AskQuestion(const char* text, const char* caption, bool owned) {
  const std::string shown = TrCp932(text);
  LogMessageBox("question", shown.c_str());
  const int r = RunBox(Owner(owned), QMessageBox::Question, shown, caption, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::Yes);
  return r == QMessageBox::Yes ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
}

void QtDialogs::ShowError(const char* text, const char* caption) {
  const std::string shown = TrCp932(text);
  const std::string detail = FailureDetail();
  LogMessageBox("error", shown.c_str());
  RunBox(nullptr, QMessageBox::Critical, shown, caption, QMessageBox::Ok, QMessageBox::Ok, detail);
}

int QtDialogs::RunSettingsDialog(SettingsDialogLogic& logic) { return RunQtSettingsDialog(logic, Owner(true)); }
