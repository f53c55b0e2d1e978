// The script's text order with its shortcuts gives CompareScriptText's sign for every pair:
// texts of up to two units from an alphabet with every class (symbols, digits, letters in
// both cases, hyphen, apostrophe, single bytes from 0x80 on, double-byte characters, a lead
// byte left alone at the end), and random longer texts sharing prefixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "res/cp932.h"
#include "script/text_order.h"

namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

const std::vector<std::string> kUnits = {"a", "A", "b", "B", "z", "0", "9", "-", "'", "_", " ", "~",
                                         "\x81\x40", "\x81\x41", "\x82\x40", "\x81-", "\xA1", "\xFD"};

TEST(ScriptTextOrderTest, GivesTheSignOfTheFullOrderForEveryShortPair) {
  std::vector<std::string> texts = {""};
  for (const auto& u : kUnits) texts.push_back(u);
  for (const auto& u : kUnits)
    for (const auto& v : kUnits) texts.push_back(u + v);
  texts.push_back("\x81");  // a lead byte alone at the end
  texts.push_back("a\x81");
  for (const auto& x : texts) {
    for (const auto& y : texts) {
      ASSERT_EQ(Sign(ScriptTextOrder(x.c_str(), y.c_str())), Sign(CompareScriptText(x.c_str(), y.c_str())))
          << "'" << x << "' '" << y << "'";
    }
  }
}

TEST(ScriptTextOrderTest, GivesTheSignOfTheFullOrderForLongTextsWithSharedPrefixes) {
  std::mt19937 random(7);
  auto text = [&](const std::string& prefix) {
    std::string s = prefix;
    const int n = static_cast<int>(random() % 6);
    for (int i = 0; i < n; ++i) s += kUnits[random() % kUnits.size()];
    return s;
  };
  for (int i = 0; i < 200000; ++i) {
    const std::string prefix = text("");
    const std::string x = text(prefix), y = text(prefix);
    ASSERT_EQ(Sign(ScriptTextOrder(x.c_str(), y.c_str())), Sign(CompareScriptText(x.c_str(), y.c_str())))
        << "'" << x << "' '" << y << "'";
  }
}

// The cases the order is known for, each decided at the first differing unit or by the walk.
TEST(ScriptTextOrderTest, OrdersTheKnownCases) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } const cases[] = {
      {"key_abc", "key_abd", -1}, {"key_abc", "key_ab", 1}, {"abc", "ABC", -1}, {"a", "B", -1},
      {"9", "a", -1},             {"_", "0", -1},           {"co-op", "coop", 1}, {"coop", "co-op", -1},
      {"\x81\x40", "z", 1},       {"\x81\x40", "\x81\x41", -1}, {"same", "same", 0}, {"", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Sign(ScriptTextOrder(c.a, c.b)), c.sign) << c.a << " " << c.b;
}

// Pairs the byte-equal prefix and the table of first-level keys decide, each against the full
// order and its known sign: ASCII and double-byte prefixes, equal prefixes longer than 8 and
// 16 bytes, single bytes from 0x80 on inside the prefix and at the deciding unit, a
// double-byte character whose second byte is ASCII, empty texts, one text a prefix of the
// other, and the units the key cannot order (hyphen, apostrophe, a letter in two cases).
TEST(ScriptTextOrderTest, OrdersPrefixesAndUnitsOfEveryKind) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const std::string p9 = "abcdefghi", p17 = "abcdefghijklmnopq", j = "\x82\xA0\x82\xA2";  // two kana
  const Case cases[] = {
      {"", "", 0},                 {"", "a", -1},                 {"a", "", 1},
      {"", "\x81\x40", -1},        {"", "-", -1},                 {p9, p9, 0},
      {p9 + "a", p9 + "b", -1},    {p9 + "b", p9 + "A", 1},       {p9, p9 + "0", -1},
      {p17 + "z", p17 + "Z", -1},  {p17 + "9", p17 + "_", 1},     {p17 + "co-op", p17 + "coop", 1},
      {p17, p17 + "'", -1},        {p17 + "x\xA1", p17 + "x\xA1", 0}, {p17 + "\xA1" "a", p17 + "\xA1" "b", -1},
      {j + "a", j + "b", -1},      {j, j + "\x81\x40", -1},       {j + "\x82\xA4", j + "\x82\xA2", 1},
      {"\x83\x41", "\x83\x61", -1}, {"\x83\x61", "\x83\x41", 1},  {"x\x83\x41y", "x\x83\x41z", -1},
      {"a\x80" "b", "a\x80" "c", -1}, {"a\xFD", "a\xFE", -1},      {"a\xFF" "b", "a\xFF" "B", -1},
      {"k\x81", "k\x81", 0},       {"k\x81", "k\x81\x40", -1},    {"k\x81\x40", "k\x81", 1},
      {"z", "\x81\x40", -1},       {"\xA1", "~", 1},              {p9 + "-", p9 + "'", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.a + "' '" + c.b + "'");
    EXPECT_EQ(Sign(CompareScriptText(c.a.c_str(), c.b.c_str())), c.sign);
    EXPECT_EQ(Sign(ScriptTextOrder(c.a.c_str(), c.b.c_str())), c.sign);
  }
}

// Equality with the lengths given is byte equality, and the order with the lengths given is
// the full order, for texts of every length from 0 to 40 around the word widths, equal or
// differing at every position (by an ASCII byte, a byte from 0x80 on, the end of one text),
// the texts placed at every alignment.
TEST(ScriptTextOrderTest, WordAtATimeComparisonsAgreeWithTheBytesAtEveryLengthAndPlace) {
  const char kinds[] = {'b', 'B', '\xA1', '-', '\x81'};
  for (size_t n = 0; n <= 40; ++n) {
    const std::string base = std::string("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH").substr(0, n);
    for (size_t at = 0; at <= n; ++at) {
      for (char kind : kinds) {
        std::string other = base.substr(0, at);
        if (at < n || kind != 'b') other += kind;
        other += base.substr(at < n ? at + 1 : n);
        for (size_t shift : {0, 1, 3, 7}) {
          // Each text copied to its own exact-size block, so that a read past either one is seen.
          std::vector<char> x(base.begin(), base.end()), y(other.begin(), other.end());
          x.push_back(0);
          y.push_back(0);
          std::vector<char> px(shift + x.size()), py(shift + y.size());
          std::copy(x.begin(), x.end(), px.begin() + static_cast<long>(shift));
          std::copy(y.begin(), y.end(), py.begin() + static_cast<long>(shift));
          const char* a = px.data() + shift;
          const char* b = py.data() + shift;
          SCOPED_TRACE("'" + base + "' '" + other + "'");
          ASSERT_EQ(ScriptTextsEqual(a, base.size(), b, other.size()), base == other);
          ASSERT_EQ(ScriptTextsEqual(a, base.size(), a, base.size()), true);
          ASSERT_EQ(Sign(ScriptTextOrder(a, base.size(), b, other.size())), Sign(CompareScriptText(a, b)));
          ASSERT_EQ(Sign(ScriptTextOrder(b, other.size(), a, base.size())), Sign(CompareScriptText(b, a)));
        }
      }
    }
  }
}

}  // namespace
