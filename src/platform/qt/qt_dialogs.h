// QtDialogs: the engine's message boxes as QMessageBox, with the buttons and icons the engine
// asks for and the game title as caption. Boxes owned by the main window are modal to it;
// the error box has no owner, so it also works before the window exists or after it closed.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/dialogs.h"

class QtDialogs : public Dialogs {
 public:
  // Create after the application object: Qt's own texts are then shown in Japanese.
  QtDialogs();
  // owner: the main window, or null while there is none.
  void SetOwner(QWidget* owner) { owner_ = owner; }

  void ShowInformation(const char* text, const char* caption, bool owned = true) override;
  MessageBoxAnswer AskQuestion(const char* text, const char* caption, bool owned = true) override;
  void ShowError(const char* text, const char* caption) override;
  // Dialog 111 (qt_save_dialog.cpp).
  void RunSaveDialog(SaveDialogLogic& logic) override;
  int RunSettingsDialog(SettingsDialogLogic& logic) override;

 private:
  QWidget* Owner(bool owned) const;
  QPointer<QWidget> owner_;
};
