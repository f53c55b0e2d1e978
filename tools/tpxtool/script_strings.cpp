// Script strings to PO and back.
#include "script_strings.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/file.h"
#include "script/disassembler.h"
#include "script/const_trace.h"
#include "script/source_lines.h"
#include "script/program.h"

namespace tpxscript {
namespace {

// A string constant's bytes hold at most 255 bytes, the terminating NUL included.
constexpr size_t kMaxStringBytes = 254;

// The printed page of a styler holds 128 glyphs: every character but the line break "~".
constexpr int kPageGlyphs = 128;

// Walks the bytes and steps over the second byte of a two-byte character, so each pair counts
// once. The step also matters for "~": 0x7E can be a second byte in cp932, and only a single-byte
// "~" is the line break. The bytes 41 7E 82 A0 give 2: the letter, no count for the break, one for
// the pair. A lead byte at the very end counts as one glyph.
int Glyphs(const std::string& cp932) {
  int n = 0;
  for (size_t i = 0; i < cp932.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(cp932[i]);
    if (c == '~') continue;
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < cp932.size()) ++i;
    ++n;
  }
  return n;
}

// The key that ties a PO entry to its constant. Export writes it and import looks it up as text,
// not as a number, so both sides need exactly this form: offset 300 is "0x0000012C", and "0x12c"
// in a PO file would not be found.
std::string Context(uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", offset);
  return text;
}

// A PO string literal: C escapes for the backslash, the quote and control characters.
std::string Quote(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        // c is unsigned, so UTF-8 bytes from 0x80 up do not fall under the 0x20 test and are
        // copied as they are. The octal escape has three digits at all times because Unquote takes
        // up to three: byte 1 followed by the character 2 becomes \0012 and reads back as the same
        // two characters.
        if (c < 0x20 || c == 0x7F) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\%03o", c);
          out += esc;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

// A message written as PO lines: one line, or an empty first line and one line per "\n".
std::string PoField(const char* keyword, const std::string& utf8) {
  // A newline that is only the last character still fits on one line; an empty text also goes this
  // way and gives a pair of quotes.
  if (utf8.find('\n') == std::string::npos || utf8.find('\n') == utf8.size() - 1)
    return std::string(keyword) + " " + Quote(utf8) + "\n";
  std::string out = std::string(keyword) + " \"\"\n";
  size_t start = 0;
  while (start < utf8.size()) {
    size_t nl = utf8.find('\n', start);
    // Each piece keeps its own newline, so the pieces joined by the reader give the text back
    // exactly: "a\nb" is written as an empty string, then "a\n", then "b".
    size_t end = nl == std::string::npos ? utf8.size() : nl + 1;
    out += Quote(utf8.substr(start, end - start)) + "\n";
    start = end;
  }
  return out;
}

// ---- reading PO --------------------------------------------------------------------------

struct PoEntry {
  // hasContext tells a missing msgctxt from an empty one, which import needs to recognise the
  // header. line is where the entry's msgctxt or msgid starts, used for error positions.
  std::string context, id, str;
  bool hasContext = false, fuzzy = false;
  int line = 0;
};

// Reads the PO text line by line as a small state machine: a keyword line picks the string to
// fill, and quoted lines after it append to that string. The text and name are held by reference
// and must outlive the reader. The line counter is not reset, so one reader serves one Run.
class PoReader {
 public:
  PoReader(const std::string& text, const std::string& name) : text_(text), name_(name) {}

  std::vector<PoEntry> Run() {
    std::vector<PoEntry> entries;
    PoEntry current;
    // Points at the member of current being filled, and doubles as the state: comparing it with
    // the members' addresses tells which keyword came last. current is reused for each entry, so
    // finish has to clear the pointer along with it.
    std::string* field = nullptr;
    bool started = false;
    auto finish = [&] {
      if (started) entries.push_back(current);
      current = PoEntry();
      field = nullptr;
      started = false;
    };
    size_t pos = 0;
    // The bound is inclusive so that a last line without a newline is still read; the position is
    // then set past the end to stop. A text ending in a newline yields one more empty line, which
    // is skipped.
    while (pos <= text_.size()) {
      size_t nl = text_.find('\n', pos);
      std::string line = text_.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      pos = nl == std::string::npos ? text_.size() + 1 : nl + 1;
      ++lineNumber_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos) continue;
      line = line.substr(first);
      if (line[0] == '#') {
        // A comment starts the next entry once the previous one has its msgstr.
        if (started && field == &current.str) finish();
        // The flag comes before the entry's first keyword, while started is still false. The
        // keyword below calls finish only for a started entry, so the flag set here is not wiped.
        if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos) current.fuzzy = true;
        if (line.rfind("#~", 0) == 0) continue;  // an obsolete entry
        continue;
      }
      if (line[0] == '"') {
        if (!field) Fail("a string outside an entry");
        *field += Unquote(line);
        continue;
      }
      const size_t space = line.find_first_of(" \t");
      const std::string keyword = line.substr(0, space);
      const std::string rest = space == std::string::npos ? std::string() : line.substr(line.find_first_not_of(" \t", space));
      // msgctxt, or a msgid not after its msgctxt, starts an entry (ending the one before).
      if (keyword == "msgctxt" || (keyword == "msgid" && field != &current.context)) {
        if (started) finish();
        current.line = lineNumber_;
        started = true;
      }
      if (keyword == "msgctxt") {
        current.hasContext = true;
        field = &current.context;
      } else if (keyword == "msgid") {
        field = &current.id;
      } else if (keyword == "msgstr") {
        if (!started) Fail("msgstr without msgid");
        field = &current.str;
      } else if (keyword == "msgid_plural" || keyword.rfind("msgstr[", 0) == 0) {
        Fail("plural forms are not used by script strings");
      } else {
        Fail("unexpected '" + keyword + "'");
      }
      *field = Unquote(rest);
    }
    // No keyword follows the last entry to close it, so it is stored here.
    finish();
    return entries;
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const {
    throw ScriptError(SourcePos{name_, lineNumber_, 1}, message);
  }

  std::string Unquote(const std::string& literal) const {
    // The length test refuses a lone quote, which would otherwise pass as both the opening and the
    // closing one.
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') Fail("a quoted string is expected");
    std::string out;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
      char c = literal[i];
      if (c == '"') Fail("an unescaped quote");
      if (c != '\\') {
        out += c;
        continue;
      }
      // The index now stands on the escaped character, which must not be the closing quote. In
      // "a\" (four characters) the backslash is at 2, the index becomes 3, and 4 > 3 fails.
      if (++i + 1 > literal.size() - 1) Fail("a backslash at the end of a string");
      char e = literal[i];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        default:
          if (e >= '0' && e <= '7') {
            int v = 0, n = 0;
            while (n < 3 && i + 1 < literal.size() && literal[i] >= '0' && literal[i] <= '7') v = v * 8 + (literal[i++] - '0'), ++n;
            // The digit loop stops one past the last digit; stepping back lets the outer loop's
            // increment land on the next unread character.
            --i;
            out += char(v);
          } else {
            Fail(std::string("unknown escape \\") + e);
          }
      }
    }
    return out;
  }

  const std::string& text_;
  const std::string& name_;
  int lineNumber_ = 0;
};

}  // namespace

// Builds the PO text in memory: a header entry, then one entry for each constant the trace
// returns. The header has an empty msgid and no msgctxt, and ImportStrings skips it by exactly
// that.
std::string ExportStrings(const std::string& image, const std::string& imageName, const HLineTable* lines) {
  const Program p = DecodeImage(image, imageName);
  const size_t slash = imageName.rfind('/');
  const std::string shortName = slash == std::string::npos ? imageName : imageName.substr(slash + 1);
  std::string out =
      "# Strings of " + shortName + ", for translation. Each entry is one string constant of the\n"
      "# script image; msgctxt is its offset in the image. Translate msgstr; an empty msgstr keeps\n"
      "# the original. Put the translations back with:\n"
      "#   tpxtool script strings import " + shortName + " THIS.po -o NEW.bch\n"
      "# The new image's strings lie at new offsets: read marks a player's system save holds\n"
      "# for the old image (kept by offset) do not carry over; ship the new image to new players\n"
      "# or tell players that the skip of already-read text starts afresh.\n"
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Project-Id-Version: " + shortName + "\\n\"\n"
      "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
      "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
      "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
      "\"Language: \\n\"\n"
      "\"MIME-Version: 1.0\\n\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\"Content-Transfer-Encoding: 8bit\\n\"\n"
      "\"X-Script-Image-Encoding: cp932\\n\"\n";
  for (const StringConstant& s : TraceStringConstants(p)) {
    if (s.text.empty()) continue;  // nothing to translate
    std::string utf8;
    if (!Cp932ToUtf8(s.text, utf8)) {
      std::fprintf(stderr, "tpxtool script strings export: %s: the string at %s is not cp932 text; left out\n",
                   imageName.c_str(), Context(s.textOffset).c_str());
      continue;
    }
    // With a line table: the function's source name and the source line, which translation
    // tools show; without one, the image's own label and the offset.
    const HSourcePlace place = lines ? lines->At(s.offset) : HSourcePlace();
    // The line table is asked about s.offset, while the entry's key is s.textOffset; the two must
    // not be swapped, since import finds constants by textOffset.
    const std::string function = place.function && !place.function->empty() ? *place.function : s.function;
    const std::string users = ReceiverNames(s);
    out += "\n";
    if (!function.empty() || !users.empty())
      out += "#. " + (function.empty() ? std::string() : "in " + function) + (function.empty() || users.empty() ? "" : ", ") +
             (users.empty() ? std::string() : "used by " + users) + "\n";
    if (place.file)
      out += "#: " + PlaceText(place) + "\n";
    else
      out += "#: " + shortName + ":" + std::to_string(s.textOffset) + "\n";
    // Must come before the msgid: the reader joins a msgid to the entry only when it directly
    // follows its msgctxt. The offset is hexadecimal here but decimal in the fallback reference
    // above.
    out += "msgctxt " + Quote(Context(s.textOffset)) + "\n";
    out += PoField("msgid", utf8);
    out += "msgstr \"\"\n";
  }
  return out;
}

// Works on a decoded copy of the image: indexes its constants by msgctxt, checks each entry
// against them, replaces the operand bytes and encodes once at the end. An exception on the way
// therefore leaves no half-translated result.
std::string ImportStrings(const std::string& image, const std::string& imageName, const std::string& po,
                          const std::string& poName, bool strict) {
  Program p = DecodeImage(image, imageName);
  std::map<std::string, StringConstant> byContext;
  for (StringConstant& s : TraceStringConstants(p)) byContext.emplace(Context(s.textOffset), std::move(s));
  int overPage = 0;
  // Run returns its entries by value, so they outlive the temporary reader.
  for (const PoEntry& e : PoReader(po, poName).Run()) {
    if (!e.hasContext && e.id.empty()) continue;  // the header
    const SourcePos where{poName, e.line, 1};
    if (!e.hasContext) throw ScriptError(where, "entry \"" + e.id + "\" has no msgctxt (the string's offset)");
    auto found = byContext.find(e.context);
    if (found == byContext.end())
      throw ScriptError(where, "entry " + e.context + ": " + imageName + " has no string at that offset");
    const StringConstant& site = found->second;
    std::string original;
    // Compared before the test for empty or fuzzy entries, so a PO file of another image is
    // refused even where the differing entry has no translation yet.
    if (!Cp932ToUtf8(site.text, original) || original != e.id)
      throw ScriptError(where, "entry " + e.context + ": the original text differs from " + imageName +
                                   "'s (was the file exported from another image?)");
    if (e.str.empty() || e.fuzzy) continue;
    std::string cp932;
    if (!Utf8ToCp932(e.str, cp932))
      throw ScriptError(where, "entry " + e.context + " (\"" + e.id + "\"): the translation has characters cp932 cannot hold");
    // The reader accepts octal escapes, so \000 in a msgstr can produce this byte, which would end
    // the string early.
    if (cp932.find('\0') != std::string::npos) throw ScriptError(where, "entry " + e.context + ": the translation holds a NUL");
    // The limit is in cp932 bytes, not characters: 127 two-byte characters take 254 and fit, 128
    // take 256 and do not.
    if (cp932.size() > kMaxStringBytes)
      throw ScriptError(where, "entry " + e.context + " (\"" + e.id + "\"): the translation is " +
                                   std::to_string(cp932.size()) + " bytes in cp932; a string constant holds at most " +
                                   std::to_string(kMaxStringBytes));
    // A printed text longer than a page ends the game when it is shown: said here, where the
    // translator can still shorten it.
    if (ReachesArgument(site, "TextPrint", 1) && Glyphs(cp932) > kPageGlyphs) {
      // Counted rather than thrown, so the loop goes on and reports further entries. The byte
      // limit above already stops a text of two-byte characters alone; 200 ASCII letters pass it
      // and are caught here, as 200 glyphs.
      ++overPage;
      std::fprintf(stderr,
                   "tpxtool script strings import: %s: %s: entry %s (\"%s\"): the translation prints %d glyphs; a page of "
                   "TextPrint holds %d (the game would end with a fatal error when it is shown)\n",
                   FormatPos(where).c_str(), strict ? "error" : "warning", e.context.c_str(), e.id.c_str(), Glyphs(cp932),
                   kPageGlyphs);
    }
    // The operand's bytes include the terminating NUL, so the longest translation makes 255. Only
    // the bytes change, not the number of items, so the item indexes of the other constants stay
    // valid.
    p.items[site.item].operands[0].bytes = cp932 + '\0';
  }
  // Throwing before Encode discards the replaced operands together with the local program; without
  // strict the overlong texts stay in the result.
  if (strict && overPage > 0)
    throw ScriptError(poName + ": " + std::to_string(overPage) + " translated text" + (overPage == 1 ? "" : "s") +
                      " longer than a page; nothing written (--strict)");
  return Encode(p);
}

}  // namespace tpxscript
