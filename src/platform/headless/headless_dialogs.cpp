// Headless message boxes: one line each on standard output.
#include "platform/headless/headless_dialogs.h"

#include "platform/file.h"
#include "platform/log.h"

std::string HeadlessDialogs::TakeAnswer() {
  if (answers_.empty()) return std::string();
  std::string a = answers_.front();
  answers_.pop_front();
  return a;
}

// Text that is not valid cp932 is shown byte by byte: ASCII as it is, other bytes as \xNN.
std::string HeadlessDialogs::FormatLine(const char* kind, const char* text) {
  std::string utf8;
  if (!Cp932ToUtf8(text, utf8)) {
    utf8.clear();
    for (const char* p = text; *p; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c < 0x80) {
        utf8 += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        utf8 += hex;
      }
    }
  }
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
  if (const std::string detail = TakeFailureDetail(); !detail.empty()) Log(LogLevel::Warn, "%s", detail.c_str());
  if (PeekAnswer() == "ok") TakeAnswer();
}
