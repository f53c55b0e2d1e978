// SpeakingDialogs: the message boxes and the engine's dialogs read aloud while self-voicing is
// on: the box's text, or the dialog's caption, as it opens; then the real backend shows it.
// Wraps the backend's Dialogs and forwards every call to it.
#pragma once

#include "platform/dialogs.h"

class HSelfVoicing;

class SpeakingDialogs : public Dialogs {
 public:
  SpeakingDialogs(Dialogs& inner, HSelfVoicing& voice) : inner_(inner), voice_(voice) {}

  void ShowInformation(const char* text, const char* caption, bool owned = true) override;
  MessageBoxAnswer AskQuestion(const char* text, const char* caption, bool owned = true) override;
  void ShowError(const char* text, const char* caption) override;
  int RunSettingsDialog(SettingsDialogLogic& logic) override;
  void RunSaveDialog(SaveDialogLogic& logic) override;

 private:
  void Read(const char* cp932);
  Dialogs& inner_;
  HSelfVoicing& voice_;
};
