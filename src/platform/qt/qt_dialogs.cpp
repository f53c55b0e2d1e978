// QtDialogs: information, question and error boxes.
#include "qt_dialogs.h"

#include <QMessageBox>

#include "qt_modal.h"
#include "qt_settings_dialogs.h"
#include "platform/log.h"
#include "qt_text.h"

namespace {

// A box brought to the front, as the engine's boxes are made foreground.
int RunBox(QWidget* owner, QMessageBox::Icon icon, const char* text, const char* caption,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, FromCp932(caption), FromCp932(text), buttons, owner);
  box.setDefaultButton(defaultButton);
  box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  box.raise();
  box.activateWindow();
  return ExecUntilStopped(box);
}

}  // namespace

QtDialogs::QtDialogs() { InstallJapaneseTranslation(); }

QWidget* QtDialogs::Owner(bool owned) const {
  QWidget* w = owner_.data();
  return owned && w && w->isVisible() ? w : nullptr;
}

// Every box is also one line on standard error, so a player who started the game from a
// terminal (or its launcher's log) keeps the message and the path it was about.
void QtDialogs::ShowInformation(const char* text, const char* caption, bool owned) {
  LogMessageBox("info", text);
  RunBox(Owner(owned), QMessageBox::Information, text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

MessageBoxAnswer QtDialogs::AskQuestion(const char* text, const char* caption, bool owned) {
  LogMessageBox("question", text);
  const int r = RunBox(Owner(owned), QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::Yes);
  return r == QMessageBox::Yes ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
}

void QtDialogs::ShowError(const char* text, const char* caption) {
  LogMessageBox("error", text);
  RunBox(nullptr, QMessageBox::Critical, text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

int QtDialogs::RunSettingsDialog(SettingsDialogLogic& logic) { return RunQtSettingsDialog(logic, Owner(true)); }
