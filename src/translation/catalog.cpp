// PO and MO reading.
#include "translation/catalog.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>

#include "platform/file.h"

namespace {

// Thrown by PoParser::Fail and caught in ReadPoCatalog, which turns it into "line N: message".
struct PoError {
  int line;
  std::string message;
};

// ---- charset and UTF-8 ----

std::string Lower(std::string s) {
  // Only A to Z change, whatever the locale, and the length stays the same.
  for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// The charset named by the header's Content-Type; empty when it names none.
std::string HeaderCharset(const std::string& header) {
  const std::string lower = Lower(header);
  const size_t at = lower.find("charset=");
  if (at == std::string::npos) return std::string();
  // Skips the 8 characters of "charset="; "text/plain; charset=UTF-8\n" gives "utf-8".
  size_t end = at + 8;
  while (end < lower.size() && lower[end] != '\n' && lower[end] != ';' && lower[end] != ' ') ++end;
  return lower.substr(at + 8, end - at - 8);
}

enum class Charset { Utf8, Cp932, Unknown };

// Expects a name already in lower case, as HeaderCharset returns it.
Charset CharsetOf(const std::string& name) {
  // A missing name and the unfilled placeholder "charset" of a PO template count as UTF-8; ASCII
  // is a subset of it.
  if (name.empty() || name == "utf-8" || name == "utf8" || name == "charset" || name == "ascii" || name == "us-ascii")
    return Charset::Utf8;
  if (name == "cp932" || name == "shift_jis" || name == "shift-jis" || name == "sjis" || name == "windows-31j" ||
      name == "ms932")
    return Charset::Cp932;
  return Charset::Unknown;
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    // n is the number of continuation bytes the lead byte asks for, or -1 for a byte that cannot
    // start a character. The leads 0xC0 and 0xC1 are refused next, as they could only begin
    // overlong forms of ASCII.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (n < 0 || (n == 1 && b < 0xC2)) return false;
    if (n > 0 && i + size_t(n) >= s.size()) return false;
    // The mask leaves the 5, 4 or 3 value bits of the lead byte for n of 1, 2 or 3. E3 81 82
    // starts as 3, becomes 0xC1 and ends as 0x3042.
    uint32_t cp = n == 0 ? b : b & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
      const uint8_t c = uint8_t(s[i + size_t(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    // Refuses overlong forms of three and four bytes, values above 0x10FFFF and the surrogate
    // range.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += size_t(n) + 1;
  }
  return true;
}

// Every string of the catalog in UTF-8: converted from cp932, or checked to be UTF-8.
bool ToUtf8(HCatalog& c, Charset charset, std::string& error) {
  // Stops at the first bad string, with earlier ones possibly converted already; the two Read
  // functions empty the catalog when this fails.
  for (HCatalogEntry& e : c.entries) {
    std::string* fields[] = {&e.context, &e.id, &e.plural};
    std::vector<std::string*> all(std::begin(fields), std::end(fields));
    for (std::string& s : e.strs) all.push_back(&s);
    for (std::string* s : all) {
      if (charset == Charset::Cp932) {
        std::string utf8;
        if (!Cp932ToUtf8(*s, utf8)) {
          error = (e.line ? "line " + std::to_string(e.line) + ": " : std::string()) + "a string that is not cp932 text";
          return false;
        }
        *s = std::move(utf8);
      } else if (!ValidUtf8(*s)) {
        error = (e.line ? "line " + std::to_string(e.line) + ": " : std::string()) + "a string that is not UTF-8 text";
        return false;
      }
    }
  }
  return true;
}

// Takes the header out of the entries and converts the rest to UTF-8.
bool Finish(HCatalog& c, std::string& error) {
  // Stays UTF-8 when the catalog has no header entry.
  Charset charset = Charset::Utf8;
  for (size_t i = 0; i < c.entries.size(); ++i) {
    const HCatalogEntry& e = c.entries[i];
    // The header is the entry with an empty msgid and no msgctxt. An empty msgid that has a
    // context is an ordinary entry and stays.
    if (e.hasContext || !e.id.empty()) continue;
    const std::string header = e.strs.empty() ? std::string() : e.strs[0];
    const std::string name = HeaderCharset(header);
    charset = CharsetOf(name);
    if (charset == Charset::Unknown) {
      error = (e.line ? "line " + std::to_string(e.line) + ": " : std::string()) + "the charset '" + name +
              "' is not supported (write the file in UTF-8)";
      return false;
    }
    // The erase invalidates e, so the loop must end here; only the first header is taken out.
    c.entries.erase(c.entries.begin() + long(i));
    break;
  }
  return ToUtf8(c, charset, error);
}

// ---- PO ----

class PoParser {
 public:
  // Only a reference is kept, so the text must outlive the parser.
  explicit PoParser(const std::string& text) : text_(text) {}

  // Feeds Line one line at a time. An entry reaches out only through Close: when the next one
  // begins, when a comment follows its msgstr, or at the end of the text.
  void Run(HCatalog& out) {
    size_t pos = 0;
    while (pos < text_.size()) {
      size_t nl = text_.find('\n', pos);
      if (nl == std::string::npos) nl = text_.size();
      std::string line = text_.substr(pos, nl - pos);
      pos = nl + 1;
      // Counted before the line is parsed, so errors number lines from 1.
      ++line_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Line(line, out);
    }
    Close(out);
  }

 private:
  // The keyword read last. It decides which keyword may follow, and whether a line that is only a
  // quoted string has something to continue.
  enum class Field { None, Context, Id, Plural, Str };

  void Line(std::string line, HCatalog& out) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return;
    line = line.substr(first);
    if (line[0] == '#') {
      if (line.rfind("#~", 0) == 0) return;  // an obsolete entry: not used, as gettext leaves it
      if (state_ == Field::Str) Close(out);  // comments begin the next entry
      // The flag line stands before the entry it belongs to, so the flag waits here until Begin
      // gives it to the new entry.
      if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos) pendingFuzzy_ = true;
      pendingFlags_ = true;
      return;
    }
    if (line[0] == '"') {
      // A comment after a msgstr has closed the entry, so a string that follows such a comment
      // fails here too.
      if (state_ == Field::None) Fail("a string outside an entry");
      *target_ += Unquote(line);
      return;
    }
    // The quote also ends the keyword, so msgid"x" without a space is read like msgid "x".
    const size_t space = line.find_first_of(" \t\"");
    const std::string keyword = line.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : line.substr(space);
    const size_t q = rest.find_first_not_of(" \t");
    rest = q == std::string::npos ? std::string() : rest.substr(q);
    if (keyword == "msgctxt") {
      Begin(out);
      entry_.hasContext = true;
      state_ = Field::Context;
      target_ = &entry_.context;
    } else if (keyword == "msgid") {
      // After a msgctxt the entry has already begun; calling Begin again would fail it for lacking
      // a msgstr.
      if (state_ != Field::Context) Begin(out);
      state_ = Field::Id;
      target_ = &entry_.id;
    } else if (keyword == "msgid_plural") {
      if (state_ != Field::Id) Fail("msgid_plural without msgid");
      state_ = Field::Plural;
      hasPlural_ = true;
      target_ = &entry_.plural;
    } else if (keyword == "msgstr") {
      if (state_ != Field::Id) Fail(state_ == Field::Plural ? "a plural entry needs msgstr[0]" : "msgstr without msgid");
      if (hasPlural_) Fail("a plural entry needs msgstr[N]");
      state_ = Field::Str;
      entry_.strs.emplace_back();
      target_ = &entry_.strs.back();
    } else if (keyword.rfind("msgstr[", 0) == 0) {
      if (!hasPlural_ || (state_ != Field::Plural && state_ != Field::Str)) Fail("msgstr[N] without msgid_plural");
      // "msgstr[" is 7 characters and "]" one more: "msgstr[12]" has 10, which leaves 2 for "12".
      // Comparing the number as text demands indexes from 0 without gaps and refuses forms such as
      // "01".
      const std::string number = keyword.substr(7, keyword.size() > 8 ? keyword.size() - 8 : 0);
      if (keyword.back() != ']' || number != std::to_string(entry_.strs.size()))
        Fail("expected msgstr[" + std::to_string(entry_.strs.size()) + "]");
      state_ = Field::Str;
      entry_.strs.emplace_back();
      // Taken anew after each emplace_back, since growing the vector can move the strings and
      // leave an older pointer dangling.
      target_ = &entry_.strs.back();
    } else {
      Fail("unexpected '" + keyword + "'");
    }
    *target_ = Unquote(rest);
  }

  // A msgctxt or msgid starts an entry; the one before must be complete.
  void Begin(HCatalog& out) {
    if (state_ == Field::Context || state_ == Field::Id || state_ == Field::Plural) Fail("an entry without msgstr");
    Close(out);
    entry_ = HCatalogEntry();
    // Errors found later, in Close or in the conversion to UTF-8, name this line, where the entry
    // starts.
    entry_.line = line_;
    entry_.fuzzy = pendingFuzzy_;
    pendingFuzzy_ = pendingFlags_ = false;
    hasPlural_ = false;
  }

  // Adds the open entry to out, after checking that it is complete and new. Does nothing when none
  // is open, so Begin and Run can call it freely.
  void Close(HCatalog& out) {
    if (state_ == Field::None) return;
    if (state_ != Field::Str) {
      // Fail reports line_, which has moved past the entry by now; it is set back to the entry's
      // start.
      line_ = entry_.line;
      Fail("an entry without msgstr");
    }
    // The prefix keeps an empty msgctxt ("c") apart from no msgctxt ("n"), so the two can share a
    // msgid.
    const auto key = std::make_pair(entry_.hasContext ? "c" + entry_.context : std::string("n"), entry_.id);
    if (!seen_.insert(key).second) {
      line_ = entry_.line;
      Fail("a second entry with the same msgctxt and msgid");
    }
    out.entries.push_back(std::move(entry_));
    entry_ = HCatalogEntry();
    state_ = Field::None;
    // It pointed into the entry just moved away; state_ None keeps Line from using it before a
    // keyword sets it again.
    target_ = nullptr;
  }

  // Ends the whole parse by throwing, so the checks that call it need no return of their own.
  [[noreturn]] void Fail(const std::string& message) const { throw PoError{line_, message}; }

  std::string Unquote(const std::string& literal) const {
    std::string s = literal;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    // The size test is needed because a lone quote is both the first and the last character.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') Fail("a quoted string is expected");
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      const char c = s[i];
      if (c == '"') Fail("a quote inside a string must be written \\\"");
      if (c != '\\') {
        out += c;
        continue;
      }
      // The last character is the closing quote. In "a\" the backslash stands right before it and
      // has nothing left to escape.
      if (i + 2 >= s.size()) Fail("a backslash at the end of a string");
      const char e = s[++i];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        case '?': out += '?'; break;
        case 'x': {
          // Takes at most two hex digits: \x41B is the letter A followed by a plain B.
          int v = 0, n = 0;
          while (i + 1 < s.size() - 1 && std::strchr("0123456789abcdefABCDEF", s[i + 1]) && n < 2) {
            const char h = s[++i];
            // Setting bit 32 turns a capital into a small letter: F becomes f, 5 after 'a', which
            // gives 15.
            v = v * 16 + (h <= '9' ? h - '0' : (h | 32) - 'a' + 10);
            ++n;
          }
          if (n == 0) Fail("\\x without hex digits");
          // The byte goes in as it is; Finish converts or checks the strings after parsing, so
          // bytes written as escapes are covered too.
          out += char(v);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            // Takes up to three octal digits: \101 goes 1, 8, 65, the letter A.
            int v = e - '0', n = 1;
            while (n < 3 && i + 1 < s.size() - 1 && s[i + 1] >= '0' && s[i + 1] <= '7') v = v * 8 + (s[++i] - '0'), ++n;
            out += char(v);
          } else {
            Fail(std::string("unknown escape \\") + e);
          }
      }
    }
    return out;
  }

  const std::string& text_;
  int line_ = 0;
  Field state_ = Field::None;
  // Where the next quoted string is appended: a field of entry_ or the last element of its strs.
  std::string* target_ = nullptr;
  HCatalogEntry entry_;
  bool hasPlural_ = false;
  bool pendingFuzzy_ = false;
  bool pendingFlags_ = false;
  // Context and msgid of the entries closed so far, to find duplicates.
  std::set<std::pair<std::string, std::string>> seen_;
};

// ---- MO ----

struct MoReader {
  const std::string& bytes;
  // False reads numbers as little-endian, true as big-endian.
  bool swap = false;

  bool U32(size_t at, uint32_t& v) const {
    // Compares the bytes left instead of at + 4, which could wrap; the first test keeps the
    // subtraction from wrapping in turn.
    if (at > bytes.size() || bytes.size() - at < 4) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    v = swap ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
             : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    return true;
  }
  // String k of the table at `table`: its length and offset, inside the file.
  bool String(uint32_t table, uint32_t k, std::string& out) const {
    uint32_t length = 0, offset = 0;
    if (!U32(size_t(table) + size_t(k) * 8, length) || !U32(size_t(table) + size_t(k) * 8 + 4, offset)) return false;
    // The length leaves out the closing NUL, which must also lie inside the file, hence the one
    // byte more.
    if (offset > bytes.size() || bytes.size() - offset < size_t(length) + 1 || bytes[offset + length] != 0) return false;
    // Copied by length, so NULs inside the string survive for SplitNul.
    out.assign(bytes, offset, length);
    return true;
  }
};

// Returns at least one part, even for an empty string, so the caller can take the first unchecked.
// A NUL at the end adds an empty last part.
std::vector<std::string> SplitNul(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t nul = s.find('\0', start);
    parts.push_back(s.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  return parts;
}

}  // namespace

bool ReadPoCatalog(const std::string& text, HCatalog& out, std::string& error) {
  out = HCatalog();
  try {
    PoParser(text).Run(out);
  } catch (const PoError& e) {
    error = "line " + std::to_string(e.line) + ": " + e.message;
    out = HCatalog();
    return false;
  }
  if (!Finish(out, error)) {
    out = HCatalog();
    return false;
  }
  return true;
}

bool ReadMoCatalog(const std::string& bytes, HCatalog& out, std::string& error) {
  out = HCatalog();
  MoReader r{bytes};
  uint32_t magic = 0, revision = 0, count = 0, originals = 0, translations = 0;
  if (!r.U32(0, magic) || (magic != 0x950412DEu && magic != 0xDE120495u)) {
    error = "not an MO file (no magic number)";
    return false;
  }
  // The magic number was read as little-endian; finding it reversed means a big-endian file. This
  // must be set before any other number is read.
  r.swap = magic == 0xDE120495u;
  if (!r.U32(4, revision) || !r.U32(8, count) || !r.U32(12, originals) || !r.U32(16, translations)) {
    error = "an MO file cut short in its header";
    return false;
  }
  // The upper 16 bits are the major revision: 0 and 1 are accepted, whatever the minor one.
  if ((revision >> 16) > 1) {
    error = "an MO file of an unknown revision";
    return false;
  }
  // Each string needs an 8-byte slot in a table, so a file of 800 bytes cannot describe more than
  // 100.
  if (count > bytes.size() / 8) {
    error = "an MO file whose string count exceeds the file";
    return false;
  }
  for (uint32_t k = 0; k < count; ++k) {
    std::string key, value;
    if (!r.String(originals, k, key) || !r.String(translations, k, value)) {
      error = "a damaged MO file: string " + std::to_string(k) + " lies outside the file";
      out = HCatalog();
      return false;
    }
    HCatalogEntry e;
    // The key is context, \x04, msgid. The context is cut off before the split at NULs, which then
    // separates the msgid from its plural.
    const size_t eot = key.find('\x04');
    if (eot != std::string::npos) {
      e.hasContext = true;
      e.context = key.substr(0, eot);
      key = key.substr(eot + 1);
    }
    const std::vector<std::string> ids = SplitNul(key);
    e.id = ids[0];
    if (ids.size() > 1) e.plural = ids[1];
    // The plural forms stand in one value with NULs between them; an entry without plural gives
    // one string.
    e.strs = SplitNul(value);
    out.entries.push_back(std::move(e));
  }
  if (!Finish(out, error)) {
    out = HCatalog();
    return false;
  }
  return true;
}
