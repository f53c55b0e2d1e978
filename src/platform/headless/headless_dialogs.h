// HeadlessDialogs: the message boxes of a run without a window. Every box writes one line to
// standard output — "[info] TEXT", "[question] TEXT" or "[error] TEXT" — with TEXT converted
// from cp932 to UTF-8 and each line break written as a backslash and "n". Answers come from
// the --answer list, in order:
//   - a question takes the next answer when it is "yes" or "no"; with any other answer next,
//     or none left, it answers No and leaves the list as it is;
//   - an information or error box takes the next answer only when it is "ok" (so a list
//     written for the questions is not eaten by the boxes before them); otherwise it is
//     simply dismissed.
// A settings or character dialog takes every "set:ID=VALUE" answer in front, acting on its
// controls as the player would, then "ok" or "cancel"; with any other answer next, or none
// left, it cancels. A "set:" for an ID that is no control of the open dialog (or one the
// player cannot set), or a value outside the control's range, is an error line on standard
// error and ends the run with exit status 2.
#pragma once

#include <cstdio>
#include <deque>
#include <string>

#include "platform/dialogs.h"

struct HeadlessDialogs : Dialogs {
  // Answers as written ("yes", "no", "ok", "cancel", "slot:N", "set:ID=VALUE").
  explicit HeadlessDialogs(std::deque<std::string> answers = {}, std::FILE* out = stdout)
      : answers_(std::move(answers)), out_(out) {}

  void ShowInformation(const char* text, const char* caption, bool owned = true) override;
  MessageBoxAnswer AskQuestion(const char* text, const char* caption, bool owned = true) override;
  void ShowError(const char* text, const char* caption) override;
  // The save/load dialog (headless_save_dialog.cpp): "slot:N" chooses slot N and presses OK,
  // "set:1050=P" shows page P, "set:1049=E" selects entry E, "ok" and "cancel" press those
  // buttons; with no answer left (or one meant for a message box) it is cancelled.
  void RunSaveDialog(SaveDialogLogic& logic) override;
  int RunSettingsDialog(SettingsDialogLogic& logic) override;

  // Checks one "set:ID=VALUE" answer against the open dialog; false with a one-line `error`.
  static bool ParseSetAnswer(const SettingsDialogLogic& logic, const std::string& answer, int32_t& id,
                             int32_t& value, std::string& error);

  // The next answer without taking it; empty when none is left.
  std::string PeekAnswer() const { return answers_.empty() ? std::string() : answers_.front(); }
  std::string TakeAnswer();
  // One output line for a box of that kind ("info", "question", "error").
  static std::string FormatLine(const char* kind, const char* text);

 private:
  void Print(const char* kind, const char* text);
  std::deque<std::string> answers_;
  std::FILE* out_;
};
