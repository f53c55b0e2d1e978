// The log on standard error.
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/file.h"

namespace {

LogLevel gLevel = LogLevel::Warn;
std::string gDetail;

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "error";
    case LogLevel::Warn: return "warning";
    case LogLevel::Info: return "info";
    case LogLevel::Debug: return "debug";
  }
  // Reached only for a value outside the four enumerators, which then prints with an empty label.
  return "";
}

// One line: a line break inside the text would split the message, so it is written as "\n".
void WriteLine(const char* label, const std::string& text) {
  std::string line = "tpx: ";
  line += label;
  line += ": ";
  // A carriage return is dropped, so a CR LF pair comes out as the two characters \n alone. The
  // finished line goes out in one fwrite, which keeps its pieces together.
  for (char c : text) {
    if (c == '\n') line += "\\n";
    else if (c != '\r') line += c;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// When the conversion fails, the whole text falls back to a byte-by-byte form, valid characters
// included: bytes 82 A0 become \x82\xA0, while a byte below 0x80 stays as it is.
std::string FromCp932(const char* cp932) {
  std::string utf8;
  if (Cp932ToUtf8(cp932, utf8)) return utf8;
  utf8.clear();
  for (const char* p = cp932; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      utf8 += hex;
    }
  }
  return utf8;
}

}  // namespace

void SetLogLevel(LogLevel level) { gLevel = level; }
LogLevel CurrentLogLevel() { return gLevel; }

// The match is exact and case-sensitive, and `level` is left untouched when nothing matches. The
// word taken here is "warn", though the printed label is "warning".
bool ParseLogLevel(const std::string& text, LogLevel& level) {
  static const struct {
    const char* name;
    LogLevel level;
  } kLevels[] = {{"error", LogLevel::Error}, {"warn", LogLevel::Warn}, {"info", LogLevel::Info},
                 {"debug", LogLevel::Debug}};
  for (const auto& l : kLevels) {
    if (text == l.name) {
      level = l.level;
      return true;
    }
  }
  return false;
}

void Log(LogLevel level, const char* fmt, ...) {
  if (!LogEnabled(level)) return;
  // vsnprintf cuts a longer message to 2047 bytes and still terminates it.
  char text[2048];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  WriteLine(LevelName(level), text);
}

void LogNotice(const char* fmt, ...) {
  if (!LogEnabled(LogLevel::Warn)) return;
  char text[2048];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  // Built here and not through WriteLine, so a notice has no level label and its line breaks stay
  // real ones.
  std::string line = "tpx: ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void LogCp932(LogLevel level, const char* prefix, const char* cp932) {
  if (!LogEnabled(level)) return;
  WriteLine(LevelName(level), std::string(prefix) + FromCp932(cp932 ? cp932 : ""));
}

void SetFailureDetail(const std::string& utf8) { gDetail = utf8; }

const std::string& FailureDetail() { return gDetail; }

std::string TakeFailureDetail() {
  std::string detail;
  detail.swap(gDetail);
  return detail;
}

void LogMessageBox(const char* kind, const char* cp932Text) {
  std::string text = FromCp932(cp932Text ? cp932Text : "");
  // Taken before the level is checked: a box that is filtered out still uses up its detail, which
  // would otherwise be appended to a later, unrelated box.
  const std::string detail = TakeFailureDetail();
  if (!detail.empty()) text += " \xE2\x80\x94 " + detail;
  const bool error = std::string(kind) == "error";
  if (!LogEnabled(error ? LogLevel::Error : LogLevel::Warn)) return;
  WriteLine(kind, text);
}
