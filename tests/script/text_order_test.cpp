// The script's text order with its shortcuts gives CompareScriptText's sign for every pair:
// texts of up to two units from an alphabet with every class (symbols, digits, letters in
// both cases, hyphen, apostrophe, single bytes from 0x80 on, double-byte characters, a lead
// byte left alone at the end), and random longer texts sharing prefixes.
#include <gtest/gtest.h>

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

}  // namespace
