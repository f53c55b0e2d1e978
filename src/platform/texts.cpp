// The engine's texts in the player's language: the catalogue in use, formatted messages
// translated through their formats, and the choice of the language.
#include "platform/texts.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/file.h"

namespace {

const Texts* gTexts = nullptr;
const char* const* gFormats = nullptr;
size_t gFormatCount = 0;

constexpr char kEngineContext[] = "engine";

// One piece of a printf format: literal text, or a conversion ('s' or 'd') that a formatted
// message filled in.
struct Piece {
  std::string literal;
  char conversion = 0;
};

// "'%s'の…%03d" as pieces. Flags and widths are skipped (the message shows what they made);
// "%%" is a literal percent sign.
std::vector<Piece> SplitFormat(const std::string& format) {
  std::vector<Piece> pieces(1);
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      pieces.back().literal += format[i];
      continue;
    }
    size_t j = i + 1;
    if (format[j] == '%') {
      pieces.back().literal += '%';
      i = j;
      continue;
    }
    while (j < format.size() && (format[j] == '0' || format[j] == '-' || (format[j] >= '1' && format[j] <= '9'))) ++j;
    if (j >= format.size() || (format[j] != 's' && format[j] != 'd')) {
      pieces.back().literal += format.substr(i, j - i);
      i = j - 1;
      continue;
    }
    pieces.push_back(Piece{std::string(), format[j]});
    i = j;
  }
  return pieces;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Matches `text` from `at` against pieces[k..] (the literal of piece k already consumed when
// `literalDone`); fills `args` with what each conversion matched. Texts are short, so plain
// backtracking serves.
bool MatchFrom(const std::vector<Piece>& pieces, size_t k, const std::string& text, size_t at,
               std::vector<std::string>& args) {
  if (k == pieces.size()) return at == text.size();
  const Piece& p = pieces[k];
  if (p.conversion == 'd') {
    size_t end = at;
    if (end < text.size() && text[end] == '-') ++end;
    const size_t digits = end;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end == digits) return false;
    // A number ends where its digits end: the next literal cannot start with a digit it took.
    for (size_t stop = end; stop > digits; --stop) {
      if (text.compare(stop, p.literal.size(), p.literal) != 0) continue;
      args.push_back(text.substr(at, stop - at));
      if (MatchFrom(pieces, k + 1, text, stop + p.literal.size(), args)) return true;
      args.pop_back();
    }
    return false;
  }
  if (p.conversion == 's') {
    for (size_t stop = at; stop <= text.size(); ++stop) {
      if (text.compare(stop, p.literal.size(), p.literal) != 0) continue;
      args.push_back(text.substr(at, stop - at));
      if (MatchFrom(pieces, k + 1, text, stop + p.literal.size(), args)) return true;
      args.pop_back();
    }
    return false;
  }
  if (text.compare(at, p.literal.size(), p.literal) != 0) return false;
  return MatchFrom(pieces, k + 1, text, at + p.literal.size(), args);
}

// The translated format with the message's arguments put back in order; empty when the
// translation does not have the same conversions.
std::string Fill(const std::string& translatedFormat, const std::vector<std::string>& args) {
  const std::vector<Piece> pieces = SplitFormat(translatedFormat);
  if (pieces.size() != args.size() + 1) return std::string();
  std::string out = pieces[0].literal;
  for (size_t k = 1; k < pieces.size(); ++k) out += args[k - 1] + pieces[k].literal;
  return out;
}

// The lines of a registered format (UTF-8), so a message of several lines is matched line
// by line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// A line that is only conversions ("%s") would match any line: such lines are not matched.
bool HasLiteral(const std::string& format) {
  for (const Piece& p : SplitFormat(format)) {
    if (!p.literal.empty()) return true;
  }
  return false;
}

std::string Lookup(const std::string& utf8) { return gTexts->Translate(kEngineContext, utf8.c_str()); }

// One line of an engine message in the catalogue's language; the line itself when the
// catalogue has neither it nor a format it was made from.
std::string TranslateLine(const std::string& line) {
  if (line.empty()) return line;
  if (std::string whole = Lookup(line); !whole.empty()) return whole;
  for (size_t f = 0; f < gFormatCount; ++f) {
    for (const std::string& format : Lines(Cp932ToUtf8Lossy(gFormats[f], "?"))) {
      if (format.find('%') == std::string::npos || !HasLiteral(format)) continue;
      std::vector<std::string> args;
      if (!MatchFrom(SplitFormat(format), 0, line, 0, args)) continue;
      const std::string translated = Lookup(format);
      if (translated.empty()) return line;
      const std::string filled = Fill(translated, args);
      return filled.empty() ? line : filled;
    }
  }
  return line;
}

bool IsJapaneseLocale(const char* value) { return value && std::strncmp(value, "ja", 2) == 0; }

// "C", "C.UTF-8", "POSIX": a system's default that says nothing of the player's language.
bool IsNeutralLocale(const char* value) {
  return std::strcmp(value, "POSIX") == 0 || std::strcmp(value, "C") == 0 || std::strncmp(value, "C.", 2) == 0;
}

}  // namespace

void SetTexts(const Texts* texts) { gTexts = texts; }
const Texts* CurrentTexts() { return gTexts; }
bool JapaneseTexts() { return !gTexts || gTexts->Language() == "ja"; }

void SetTextFormats(const char* const* formats, size_t count) {
  gFormats = formats;
  gFormatCount = formats ? count : 0;
}

std::string Tr(const char* context, const char* source) {
  if (!source) return std::string();
  if (gTexts) {
    if (std::string t = gTexts->Translate(context, source); !t.empty()) return t;
  }
  return source;
}

std::string TrCp932(const char* cp932) {
  if (!cp932) return std::string();
  if (!gTexts || !*cp932) return cp932;
  const std::string utf8 = Cp932ToUtf8Lossy(cp932, "\xEF\xBF\xBD");
  std::string out;
  const std::vector<std::string> lines = Lines(utf8);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += TranslateLine(lines[i]);
  }
  if (out == utf8) return cp932;  // nothing translated: the bytes exactly as they were
  return Utf8ToCp932Lossy(out, "?");
}

std::string TrParagraphs(const char* context, const char* text) {
  if (!text) return std::string();
  if (!gTexts) return text;
  std::string out;
  std::string paragraph;
  auto flush = [&] {
    if (paragraph.empty()) return;
    out += Tr(context, paragraph.c_str());
    out += '\n';
    paragraph.clear();
  };
  for (const std::string& line : Lines(text)) {
    if (line.empty()) {
      flush();
      out += '\n';
      continue;
    }
    if (line.compare(0, 4, "  --") == 0) flush();
    if (!paragraph.empty()) paragraph += '\n';
    paragraph += line;
  }
  flush();
  // The last line always gained one line break more than the text had.
  if (!out.empty()) out.pop_back();
  return out;
}

std::string ChooseLanguage(const std::string& requested, bool headless) {
  if (!requested.empty()) return requested;
  if (headless) return "ja";
  // The first of these that is set decides, as for every program's messages. The C and POSIX
  // locales (and none at all) name no language: the texts stay as written.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    if (IsNeutralLocale(value)) return std::string();
    return IsJapaneseLocale(value) ? "ja" : "en";
  }
  return std::string();
}
