// Choosing, reading and applying a game translation.
#include "translation/translation.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "script/string_overrides.h"
#include "text/extended_chars.h"

namespace {

// Picks a catalog file, reads it and turns its entries into replacement texts keyed by their
// offset in the script image. LoadTranslation reads the bytes, has the PO or MO reader parse them
// and passes the entries to ApplyCatalog. That works in two passes, because a text can be encoded
// only once the characters cp932 lacks have codes: the first pass matches entries and gathers
// those characters, the second encodes. ChooseTranslation stands apart and only names the file.
constexpr uint8_t kOpPushString = 14;  // the instruction whose operand bytes are a constant

bool IsRegularFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// "de_DE.UTF-8@euro" -> {"de_DE", "de"}; "C" and "POSIX" name no language.
std::vector<std::string> LocaleLanguages() {
  // The first variable that is set and not empty decides alone: with LC_ALL=C and LANG=de_DE the
  // result is no language, not German.
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* n : names) {
    const char* v = std::getenv(n);
    if (!v || !*v) continue;
    std::string s = v;
    s = s.substr(0, s.find_first_of(".@"));
    if (s == "C" || s == "POSIX" || s.empty()) return {};
    std::vector<std::string> out{s};
    const size_t under = s.find('_');
    if (under != std::string::npos) out.push_back(s.substr(0, under));
    return out;
  }
  return {};
}

// The code points of a UTF-8 text (the catalog reader has checked it is UTF-8).
std::vector<uint32_t> CodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    // n counts the continuation bytes, and 0x3F >> n keeps the lead byte's payload bits: for 0xE3,
    // n is 2 and the mask 0x0F, which leaves 3.
    const int n = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    uint32_t c = n == 0 ? b : b & (0x3F >> n);
    ++i;
    for (int k = 0; k < n && i < s.size(); ++k, ++i) c = c << 6 | (uint8_t(s[i]) & 0x3F);
    out.push_back(c);
  }
  return out;
}

// The cp932 bytes of one code point; false when cp932 has no such character.
bool Cp932Of(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.assign(1, char(cp));
    return true;
  }
  std::string utf8;
  AppendUtf8(utf8, cp);
  return Utf8ToCp932(utf8, out);
}

// The characters a translation needs that cp932 lacks.
void CollectExtended(const std::string& utf8, std::set<uint32_t>& out) {
  std::string cp932;
  if (Utf8ToCp932(utf8, cp932)) return;
  for (uint32_t cp : CodePoints(utf8))
    if (!Cp932Of(cp, cp932)) out.insert(cp);
}

// The string constant at `offset` of the image (a PushString operand's characters).
bool ConstantAt(const uint8_t* image, uint32_t size, uint32_t offset, std::string& text) {
  // The opcode sits two bytes before the characters and their length one byte before. The lower
  // bound on the offset also keeps these subtractions from wrapping.
  if (offset < 6 || offset >= size || image[offset - 2] != kOpPushString) return false;
  const uint32_t n = image[offset - 1];
  // Written as a subtraction because offset + n could overflow; offset < size already holds here.
  if (n == 0 || size - offset < n) return false;
  const void* nul = std::memchr(image + offset, 0, n);
  if (!nul) return false;
  text.assign(reinterpret_cast<const char*>(image + offset), size_t(static_cast<const uint8_t*>(nul) - (image + offset)));
  return true;
}

// "0x0000012A" (any case, 1-8 digits) -> 0x12A.
bool ParseContext(const std::string& context, uint32_t& offset) {
  // Ten characters at most means eight hex digits, so the shifts below cannot push bits out of 32.
  // Setting bit 32 folds upper case to lower.
  if (context.size() < 3 || context.size() > 10 || context[0] != '0' || (context[1] | 32) != 'x') return false;
  uint32_t v = 0;
  for (size_t i = 2; i < context.size(); ++i) {
    const char c = context[i];
    const int d = c >= '0' && c <= '9' ? c - '0' : (c | 32) >= 'a' && (c | 32) <= 'f' ? (c | 32) - 'a' + 10 : -1;
    if (d < 0) return false;
    v = v << 4 | uint32_t(d);
  }
  offset = v;
  return true;
}

std::string ReadWhole(const std::string& file, bool& ok) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  // An empty file sets the fail bit on s, not on in, so it still counts as read; a file that did
  // not open leaves in failed without end of file.
  ok = bool(in) || in.eof();
  return s.str();
}

}  // namespace

HTranslationChoice ChooseTranslation(const std::string& translationOption, const std::string& langOption, bool headless,
                                     const std::string& gameDir) {
  HTranslationChoice c;
  if (translationOption == "none") {
    c.reason = "none (--translation none)";
    return c;
  }
  if (!translationOption.empty()) {
    // The named file is not looked for here; a missing one shows up when LoadTranslation cannot
    // read it.
    c.file = translationOption;
    c.reason = translationOption + " (--translation)";
    return c;
  }
  std::vector<std::string> languages;
  std::string source;
  if (!langOption.empty()) {
    languages.push_back(langOption);
    source = "--lang " + langOption;
  } else if (headless) {
    languages.push_back("ja");
    source = "headless runs: ja";
  } else {
    languages = LocaleLanguages();
    source = "the locale";
  }
  const std::filesystem::path dir = std::filesystem::path(gameDir) / "translations";
  // Language goes before extension: de_DE.mo is taken ahead of de.po.
  for (const std::string& lang : languages)
    for (const char* ext : {".po", ".mo"}) {
      const std::filesystem::path p = dir / (lang + ext);
      if (IsRegularFile(p)) {
        c.file = p.string();
        c.reason = c.file + " (" + source + ")";
        return c;
      }
    }
  c.reason = "none (" + source + ": no " + (languages.empty() ? std::string("LANG") : languages[0]) +
             ".po in " + dir.string() + ")";
  return c;
}

// Tries the whole text as cp932 first and goes character by character only when that fails. On
// false, out may hold part of the text and must not be used.
bool EncodeTranslation(const std::string& utf8, const HExtendedCharacters& characters, std::string& out) {
  out.clear();
  std::string whole;
  const bool plain = Utf8ToCp932(utf8, whole);
  if (plain) {
    out = whole;
  } else {
    std::string one;
    for (uint32_t cp : CodePoints(utf8)) {
      uint16_t code = 0;
      if (Cp932Of(cp, one)) {
        out += one;
      } else if (characters.CodeOf(cp, code)) {
        // High byte first, the order of cp932's own two-byte characters.
        out += char(code >> 8);
        out += char(code & 0xFF);
      } else {
        return false;
      }
    }
  }
  if (out.find('\0') != std::string::npos) return false;
  // The engine's line break is "~". A 0x0A byte is never the second byte of a two-byte
  // character (those start at 0x40), so each one replaced here is a line break.
  for (char& c : out)
    if (c == '\n') c = '~';
  return true;
}

// Each entry ends in exactly one of the four counts. The match is tested before the fuzzy flag, so
// a fuzzy entry with a wrong offset counts as mismatched, not as kept.
HTranslationCounts ApplyCatalog(const HCatalog& catalog, const uint8_t* image, uint32_t imageSize,
                                HStringOverrides& overrides, HExtendedCharacters& characters) {
  HTranslationCounts counts;
  overrides.Clear();
  characters.Clear();
  struct Applied {
    uint32_t offset;
    // Points into the catalog's entries, which outlive this list.
    const std::string* translation;
  };
  std::vector<Applied> applied;
  std::set<uint32_t> extended;
  for (const HCatalogEntry& e : catalog.entries) {
    uint32_t offset = 0;
    std::string original, originalUtf8;
    // The order matters: ParseContext sets the offset that ConstantAt reads, and the original is
    // converted to UTF-8 because the catalog's ids are UTF-8.
    if (!e.hasContext || !ParseContext(e.context, offset) || !ConstantAt(image, imageSize, offset, original) ||
        !Cp932ToUtf8(original, originalUtf8) || originalUtf8 != e.id) {
      ++counts.mismatched;
      continue;
    }
    if (e.fuzzy || e.strs.empty() || e.strs[0].empty()) {
      ++counts.kept;
      continue;
    }
    applied.push_back(Applied{offset, &e.strs[0]});
    CollectExtended(e.strs[0], extended);
  }
  // Must come before any EncodeTranslation call, which looks the codes up. The set hands over each
  // character once, in ascending order, whatever the order of the entries. A text with a character
  // left without a code fails below and counts as unheld.
  characters.Assign(std::vector<uint32_t>(extended.begin(), extended.end()));
  std::vector<std::pair<uint32_t, std::string>> texts;
  for (const Applied& a : applied) {
    std::string engineText;
    if (!EncodeTranslation(*a.translation, characters, engineText)) {
      ++counts.unheld;
      continue;
    }
    ++counts.applied;
    texts.emplace_back(a.offset, std::move(engineText));
  }
  overrides.Assign(imageSize, std::move(texts));
  characters.translationActive = !overrides.Empty();
  // When no text was applied, for instance because all were unheld, the codes assigned above serve
  // nothing and are dropped.
  if (!characters.translationActive) characters.Clear();
  return counts;
}

std::string LoadTranslation(const std::string& file, const uint8_t* image, uint32_t imageSize,
                            HStringOverrides& overrides, HExtendedCharacters& characters) {
  // Cleared here as well as in ApplyCatalog, since the refusals below return before reaching it
  // and would leave an earlier translation in place.
  overrides.Clear();
  characters.Clear();
  bool ok = false;
  const std::string bytes = ReadWhole(file, ok);
  const std::string prefix = "translation " + file + ": ";
  if (!ok) return prefix + "cannot be read; playing untranslated";
  HCatalog catalog;
  std::string error;
  // The magic number is accepted in both byte orders. The size test keeps memcmp inside short
  // files, which are then read as PO.
  const bool mo = bytes.size() >= 4 && (std::memcmp(bytes.data(), "\xDE\x12\x04\x95", 4) == 0 ||
                                        std::memcmp(bytes.data(), "\x95\x04\x12\xDE", 4) == 0);
  if (!(mo ? ReadMoCatalog(bytes, catalog, error) : ReadPoCatalog(bytes, catalog, error)))
    return prefix + error + "; the file is refused and the game runs untranslated";
  const HTranslationCounts c = ApplyCatalog(catalog, image, imageSize, overrides, characters);
  std::string line = prefix + std::to_string(c.applied) + " applied, " + std::to_string(c.kept) +
                     " kept as the original (fuzzy or empty), " + std::to_string(c.mismatched) +
                     " mismatched (not this script's strings; skipped)";
  if (c.unheld)
    line += ", " + std::to_string(c.unheld) + " kept as the original (more characters outside cp932 than " +
            std::to_string(HExtendedCharacters::kCapacity) + ")";
  return line;
}
