// PO and MO catalogs: what is read, what is refused and with which line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "translation/catalog.h"

namespace {

const char kHeader[] = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";

TEST(PoCatalog, EntriesWithContextsContinuationsEscapesFlagsAndPlurals) {
  // Backslashes are doubled so that the reader, not the C++ compiler, sees the escapes. The last
  // entry follows msgstr[1] without a blank line, so a msgid after a finished msgstr must start a
  // new entry by itself.
  const std::string po = std::string(kHeader) +
                         "# a translator's comment\n"
                         "#. in main, used by TextPrint\n"
                         "#: game.bch:16\n"
                         "msgctxt \"0x00000010\"\n"
                         "msgid \"\"\n\"first \"\n\"line\"\n"
                         "msgstr \"erste \\\"Zeile\\\"\\n\\tx\\101\\x42\"\n"
                         "\n"
                         "#, fuzzy, c-format\n"
                         "msgctxt \"0x00000020\"\n"
                         "msgid \"b\"\n"
                         "msgstr \"B\"\n"
                         "\n"
                         "#~ msgctxt \"0x00000030\"\n"
                         "#~ msgid \"old\"\n"
                         "#~ msgstr \"alt\"\n"
                         "\n"
                         "msgctxt \"0x00000040\"\n"
                         "msgid \"one apple\"\n"
                         "msgid_plural \"apples\"\n"
                         "msgstr[0] \"ein Apfel\"\n"
                         "msgstr[1] \"Äpfel\"\n"
                         "msgid \"no context\"\n"
                         "msgstr \"\"\n";
  HCatalog c;
  std::string error;
  ASSERT_TRUE(ReadPoCatalog(po, c, error)) << error;
  ASSERT_EQ(c.entries.size(), 4u);  // the header and the obsolete entry are no entries
  EXPECT_EQ(c.entries[0].context, "0x00000010");
  EXPECT_EQ(c.entries[0].id, "first line");
  // Octal \101 is 65, "A", and hexadecimal \x42 is 66, "B".
  EXPECT_EQ(c.entries[0].strs[0], "erste \"Zeile\"\n\txAB");
  EXPECT_EQ(c.entries[0].line, 8);
  EXPECT_FALSE(c.entries[0].fuzzy);
  EXPECT_TRUE(c.entries[1].fuzzy);
  EXPECT_EQ(c.entries[2].plural, "apples");
  ASSERT_EQ(c.entries[2].strs.size(), 2u);
  EXPECT_EQ(c.entries[2].strs[0], "ein Apfel");
  EXPECT_FALSE(c.entries[3].hasContext);
  // An untranslated entry still holds one string, an empty one, so strs[0] can be read.
  EXPECT_EQ(c.entries[3].strs[0], "");
}

TEST(PoCatalog, ShiftJisCatalogsComeOutInUtf8) {
  // The bytes 82 A0 and 82 A2 are あ and い in Shift_JIS and are not valid UTF-8, so the
  // expectations below hold only if the declared charset drives a conversion.
  const std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=Shift_JIS\\n\"\n\n"
                         "msgctxt \"0x00000010\"\nmsgid \"\x82\xA0\"\nmsgstr \"\x82\xA2\"\n";
  HCatalog c;
  std::string error;
  ASSERT_TRUE(ReadPoCatalog(po, c, error)) << error;
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries[0].id, "あ");
  EXPECT_EQ(c.entries[0].strs[0], "い");
}

TEST(PoCatalog, DamagedFilesAreRefusedWithTheirLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"msgid \"a\"\nmsgstr \"b\n", "line 2: a quoted string is expected"},
      {"msgid \"a\"\n\nmsgid \"b\"\nmsgstr \"c\"\n", "line 3: an entry without msgstr"},
      {"msgstr \"b\"\n", "line 1: msgstr without msgid"},
      {"\"text\"\n", "line 1: a string outside an entry"},
      {"msgid \"a\"\nmsgstr \"b\"\nmsgfoo \"c\"\n", "line 3: unexpected 'msgfoo'"},
      {"msgid \"a\\q\"\nmsgstr \"\"\n", "line 1: unknown escape \\q"},
      {"msgid \"a\"\nmsgid_plural \"as\"\nmsgstr \"x\"\n", "line 3: a plural entry needs msgstr[0]"},
      {"msgid \"a\"\nmsgid_plural \"as\"\nmsgstr[1] \"x\"\n", "line 3: expected msgstr[0]"},
      {"msgid \"a\"\nmsgstr \"b\"\n\nmsgid \"a\"\nmsgstr \"c\"\n", "line 4: a second entry with the same msgctxt and msgid"},
      {"msgid \"a\"\nmsgstr \"\xC3\x28\"\n", "line 1: a string that is not UTF-8 text"},
      {"msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=KOI8-R\\n\"\n", "line 1: the charset 'koi8-r' is not supported"},
      {"msgid \"a\"\n", "line 1: an entry without msgstr"},
  };
  for (const auto& [text, message] : cases) {
    HCatalog c;
    std::string error;
    EXPECT_FALSE(ReadPoCatalog(text, c, error)) << text;
    // rfind with position 0 matches only at the start, so the reader may add detail after the
    // expected message.
    EXPECT_EQ(error.rfind(message, 0), 0u) << "got: " << error << "\nfor: " << text;
    // Refusal is all or nothing: the msgfoo case has a complete entry before its bad line, and
    // that entry must not remain either.
    EXPECT_TRUE(c.entries.empty());
  }
}

// An MO file as msgfmt lays it out (little-endian): header, the two string tables, strings.
std::string MoFile(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Pairs are written in the order given. The MO format wants originals sorted, so callers must
  // list them that way.
  std::string out;
  auto u32 = [&out](uint32_t v) {
    for (int k = 0; k < 4; ++k) out += char(v >> (8 * k));
  };
  const uint32_t n = uint32_t(pairs.size());
  // The header is seven 32-bit words, 28 bytes, and each table takes 8 bytes a string. One pair
  // gives tables at 28 and 36 and strings from 44.
  const uint32_t originals = 28, translations = originals + 8 * n;
  uint32_t at = translations + 8 * n;
  std::string strings;
  std::vector<std::pair<uint32_t, uint32_t>> o, t;
  for (const auto& [key, value] : pairs) {
    // The offset is taken before the string is appended, and the length leaves out the closing
    // NUL. For {"a", "b"}, "a" lies at 44 and "b" at 46.
    o.emplace_back(uint32_t(key.size()), at + uint32_t(strings.size()));
    strings += key + '\0';
  }
  for (const auto& [key, value] : pairs) {
    t.emplace_back(uint32_t(value.size()), at + uint32_t(strings.size()));
    strings += value + '\0';
  }
  // Magic number, revision, string count, both table offsets, then an empty hash table. The comma
  // operator guarantees this left-to-right order.
  u32(0x950412DE), u32(0), u32(n), u32(originals), u32(translations), u32(0), u32(0);
  for (auto [len, off] : o) u32(len), u32(off);
  for (auto [len, off] : t) u32(len), u32(off);
  return out + strings;
}

TEST(MoCatalog, ContextsAndPluralsAreSplitAsGettextWritesThem) {
  HCatalog c;
  std::string error;
  // Byte 04 parts context from msgid, and NUL parts singular from plural. The literals are split
  // because "\x04apple" would take the "a" as a hex digit, and NULs are added as characters
  // because a literal converted to a string ends at its first NUL.
  const std::string mo = MoFile({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                 {std::string("0x00000010\x04") + "hello", "hallo"},
                                 {std::string("0x00000020\x04") + "apple" + '\0' + "apples", std::string("Apfel") + '\0' + "Äpfel"}});
  ASSERT_TRUE(ReadMoCatalog(mo, c, error)) << error;
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_EQ(c.entries[0].context, "0x00000010");
  EXPECT_EQ(c.entries[0].id, "hello");
  EXPECT_EQ(c.entries[0].strs[0], "hallo");
  EXPECT_EQ(c.entries[1].plural, "apples");
  EXPECT_EQ(c.entries[1].strs[0], "Apfel");
}

TEST(MoCatalog, DamagedFilesAreRefused) {
  std::string mo = MoFile({{"a", "b"}});
  HCatalog c;
  std::string error;
  // The whole file is 48 bytes. The 45 left end right after "a", so the translation's offset, 46,
  // is past the end.
  std::string cut = mo.substr(0, mo.size() - 3);  // the last string loses its end
  EXPECT_FALSE(ReadMoCatalog(cut, c, error));
  EXPECT_EQ(error, "a damaged MO file: string 0 lies outside the file");
  EXPECT_FALSE(ReadMoCatalog(mo.substr(0, 10), c, error));
  EXPECT_EQ(error, "an MO file cut short in its header");
  std::string huge = mo;
  // The count is the little-endian word at byte 8, so 1 becomes 0x00FFFFFF, far more table entries
  // than the file can hold.
  huge[8] = char(0xFF), huge[9] = char(0xFF), huge[10] = char(0xFF);  // string count
  EXPECT_FALSE(ReadMoCatalog(huge, c, error));
  EXPECT_EQ(error, "an MO file whose string count exceeds the file");
  // This text has neither the magic number nor a full header, so only the refusal is checked, not
  // which message it gives.
  EXPECT_FALSE(ReadMoCatalog("not an mo", c, error));
}

}  // namespace
