/*
 * Reads a dialog's text or caption, then hands the call to the wrapped backend; the settings
 * dialog passes straight through.
 */
#include "speech/speaking_dialogs.h"

#include "speech/self_voicing.h"
#include "text/player_text.h"

void SpeakingDialogs::Read(const char* cp932) {
  // Say wants UTF-8, hence the conversion. Null and empty texts are skipped here because Say would
  // stop the current reading even for an empty one.
  if (voice_.IsOn() && cp932 && *cp932) voice_.Say(PlayerTextUtf8(cp932));
}

void SpeakingDialogs::ShowInformation(const char* text, const char* caption, bool owned) {
  Read(text);
  inner_.ShowInformation(text, caption, owned);
}

MessageBoxAnswer SpeakingDialogs::AskQuestion(const char* text, const char* caption, bool owned) {
  Read(text);
  return inner_.AskQuestion(text, caption, owned);
}

void SpeakingDialogs::ShowError(const char* text, const char* caption) {
  Read(text);
  inner_.ShowError(text, caption);
}

int SpeakingDialogs::RunSettingsDialog(SettingsDialogLogic& logic) { return inner_.RunSettingsDialog(logic); }

void SpeakingDialogs::RunSaveDialog(SaveDialogLogic& logic) {
  Read(logic.Caption());
  inner_.RunSaveDialog(logic);
}
