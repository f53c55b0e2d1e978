// Headless message boxes: one line each on standard output.
#include "platform/headless/headless_dialogs.h"

#include <cstdio>

#include "platform/file.h"
#include "res/cp932.h"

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
  if (PeekAnswer() == "ok") TakeAnswer();
}

MessageBoxAnswer HeadlessDialogs::AskQuestion(const char* text, const char*, bool) {
  Print("question", text);
  std::string next = PeekAnswer();
  if (next == "yes" || next == "no") TakeAnswer();
  return next == "yes" ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
}

void HeadlessDialogs::ShowError(const char* text, const char*) {
  Print("error", text);
  if (PeekAnswer() == "ok") TakeAnswer();
}
