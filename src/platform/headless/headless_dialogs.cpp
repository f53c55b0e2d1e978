// Headless message boxes: one line each on standard output.
#include "platform/headless/headless_dialogs.h"

#include <cstdio>

#include "platform/file.h"
#include "platform/log.h"
#include "platform/texts.h"

#include <cstdint>
#include <cstdlib>
#include "res/cp932.h"

// Stands in for message boxes and settings dialogs by printing boxes as text lines and reading the
// replies from one queue. Each box or dialog looks at the front answer first and removes it only
// if the answer suits it, so an unsuitable one stays for whatever comes next. A settings dialog
// keeps consuming "set:" answers, each checked by ParseSetAnswer before it reaches the dialog's
// logic, until something closes it. The order of the queue therefore has to match the order in
// which the boxes appear.
std::string HeadlessDialogs::TakeAnswer() {
  if (answers_.empty()) return std::string();
  std::string a = answers_.front();
  answers_.pop_front();
  return a;
}

namespace {

// cp932 text as UTF-8, character by character: what converts is shown as it is, and only a
// byte that starts no convertible character is shown as \xNN (the next byte starts afresh,
// so a stray lead byte does not hide the character after it).
std::string ShowCp932(const char* text) {
  std::string utf8;
  if (Cp932ToUtf8(text, utf8)) return utf8;
  utf8.clear();
  std::string one;
  for (const char* p = text; *p;) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const size_t n = IsCp932LeadByte(c) && p[1] ? 2 : 1;
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (Cp932ToUtf8(std::string(p, n), one)) {
      utf8 += one;
      p += n;
      continue;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      utf8 += hex;
    }
    ++p;
  }
  return utf8;
}

}  // namespace

std::string HeadlessDialogs::FormatLine(const char* kind, const char* text) {
  const std::string utf8 = ShowCp932(text);
  std::string line = "[";
  line += kind;
  line += "] ";
  for (char c : utf8) {
    if (c == '\n') line += "\\n";
    else if (c != '\r') line += c;
  }
  return line;
}

void HeadlessDialogs::Print(const char* kind, const char* text) {
  std::string line = FormatLine(kind, text);
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void HeadlessDialogs::ShowInformation(const char* text, const char*, bool) {
  Print("info", text);
  if (const std::string detail = TakeFailureDetail(); !detail.empty()) Log(LogLevel::Warn, "%s", detail.c_str());
  if (PeekAnswer() == "ok") TakeAnswer();
}

// The engine's questions and error boxes are printed in the engine's language; a script's
// information box is the game's text, printed as it is.
MessageBoxAnswer HeadlessDialogs::AskQuestion(const char* text, const char*, bool) {
  Print("question", TrCp932(text).c_str());
  std::string next = PeekAnswer();
  if (next == "yes" || next == "no") TakeAnswer();
  return next == "yes" ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
}

void HeadlessDialogs::ShowError(const char* text, const char*) {
  Print("error", TrCp932(text).c_str());
  if (const std::string detail = TakeFailureDetail(); !detail.empty()) Log(LogLevel::Warn, "%s", detail.c_str());
  if (PeekAnswer() == "ok") TakeAnswer();
}

namespace {

// A whole decimal integer (optional minus sign), nothing around it.
bool ParseInt(const std::string& text, int32_t& out) {
  // Eleven characters are enough for "-2147483648", and the cap keeps the sum below far inside
  // long long.
  if (text.empty() || text.size() > 11) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  // A lone "-" has no digits and is refused.
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (text[0] == '-') v = -v;
  // Checked after the sign is applied, so -2147483648 passes while 2147483648 does not.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

// Checks the form of the answer first, then whether the control exists and can be set, then the
// value. It changes nothing in the dialog; the caller acts on id and value only when this returns
// true.
bool HeadlessDialogs::ParseSetAnswer(const SettingsDialogLogic& logic, const std::string& answer, int32_t& id,
                                     int32_t& value, std::string& error) {
  const std::string dialog = " (dialog " + std::to_string(logic.DialogId()) + ")";
  const size_t eq = answer.find('=');
  // The prefix test must come first: once "set:" is known to be there, the '=' lies at index 4 or
  // later and eq - 4 cannot wrap. For "set:12=3" eq is 6, so the id is the 2 characters from index
  // 4. An empty id or value fails in ParseInt.
  if (answer.compare(0, 4, "set:") != 0 || eq == std::string::npos || !ParseInt(answer.substr(4, eq - 4), id) ||
      !ParseInt(answer.substr(eq + 1), value)) {
    error = "--answer " + answer + ": expected set:ID=VALUE with whole numbers" + dialog;
    return false;
  }
  const DialogControl c = logic.Control(id);
  switch (c.kind) {
    case DialogControlKind::None:
      error = "--answer " + answer + ": " + std::to_string(id) + " is no control of the open dialog" + dialog;
      return false;
    case DialogControlKind::Swatch:
    case DialogControlKind::ValueText:
      error = "--answer " + answer + ": control " + std::to_string(id) + " only shows a value" + dialog;
      return false;
    case DialogControlKind::Hidden:
      error = "--answer " + answer + ": control " + std::to_string(id) + " is hidden" + dialog;
      return false;
    case DialogControlKind::PushButton:
    case DialogControlKind::RadioButton:
      if (value != 1) {
        error = "--answer " + answer + ": a button is clicked with 1, not " + std::to_string(value) + dialog;
        return false;
      }
      return true;
    case DialogControlKind::Trackbar:
    case DialogControlKind::ComboBox:
      // Both ends of the range are allowed.
      if (value < c.lo || value > c.hi) {
        error = "--answer " + answer + ": " + std::to_string(value) + " is outside " + std::to_string(c.lo) + "-" +
                std::to_string(c.hi) + " of control " + std::to_string(id) + dialog;
        return false;
      }
      return true;
  }
  return false;
}

int HeadlessDialogs::RunSettingsDialog(SettingsDialogLogic& logic) {
  logic.Open();
  for (;;) {
    const std::string next = PeekAnswer();
    if (next.compare(0, 4, "set:") == 0) {
      TakeAnswer();
      int32_t id = 0, value = 0;
      std::string error;
      if (!ParseSetAnswer(logic, next, id, value, error)) {
        // A wrong answer list is a wrong command line: nothing of this run is kept, so the
        // process ends here without running any shut-down (no system save is written).
        std::fprintf(stderr, "tpx: %s\n", error.c_str());
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(2);
      }
      if (id == 1 || id == 2) {  // OK and Cancel clicked through their ids
        if (id == 1) logic.Ok();
        else logic.Cancel();
        return id == 1 ? 1 : 0;
      }
      logic.Act(id, value);
      continue;
    }
    if (next == "ok") {
      TakeAnswer();
      logic.Ok();
      return 1;
    }
    if (next == "cancel") TakeAnswer();
    logic.Cancel();
    return 0;
  }
}
