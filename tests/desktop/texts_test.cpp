// The engine's texts in Japanese and English, through the built translation files: every
// message of the core and every menu text has its English form, formatted messages keep their
// arguments, the Japanese catalogue leaves every byte as the engine has it, --help is
// translated option by option, and the language follows --lang, the headless default and the
// locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/engine_texts.h"
#include "app/menu.h"
#include "app/options.h"
#include "platform/file.h"
#include "platform/qt/qt_texts.h"
#include "platform/texts.h"

namespace {

std::string Cp932(const char* utf8) { return Utf8ToCp932Lossy(utf8, "?"); }
std::string Utf8(const std::string& cp932) { return Cp932ToUtf8Lossy(cp932, "?"); }

int Conversions(const std::string& format) {
  int n = 0;
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] == '%' && format[i + 1] != '%') ++n;
  }
  return n;
}

class TextsTest : public ::testing::Test {
 protected:
  void Use(const char* language) {
    std::string error;
    texts_ = CreateQtTexts(language, error);
    ASSERT_TRUE(texts_) << error;
    UseEngineTexts(texts_.get());
  }
  void TearDown() override { UseEngineTexts(nullptr); }
  std::unique_ptr<Texts> texts_;
};

TEST_F(TextsTest, EveryCoreMessageHasItsEnglishFormWithTheSameConversions) {
  Use("en");
  EXPECT_EQ(texts_->Language(), "en");
  size_t count = 0;
  const char* const* messages = EngineMessageTexts(count);
  ASSERT_GT(count, 30u);
  for (size_t i = 0; i < count; ++i) {
    // Each line of a message is translated on its own; a line that is only an argument ("%s",
    // or the path after a colon) has nothing to translate.
    const std::string source = Utf8(messages[i]);
    size_t start = 0;
    while (start <= source.size()) {
      const size_t end = std::min(source.find('\n', start), source.size());
      const std::string line = source.substr(start, end - start);
      start = end + 1;
      if (line.empty() || line == "%s") continue;
      const std::string english = texts_->Translate("engine", line.c_str());
      EXPECT_FALSE(english.empty()) << line;
      EXPECT_EQ(Conversions(english), Conversions(line)) << line << " -> " << english;
      for (unsigned char c : english) EXPECT_LT(c, 0x80) << english;  // English stays ASCII (cp932-safe)
    }
  }
}

TEST_F(TextsTest, MenuBarAndQuitQuestionInEnglish) {
  Use("en");
  HMenu menu;
  menu.AddCharacterMenuItem();
  for (int i = 0; i < menu.count; ++i) {
    if (menu.entries[i].kind == MenuEntry::Separator) continue;
    const std::string shown = TrCp932(menu.entries[i].text);
    EXPECT_NE(shown, menu.entries[i].text) << Utf8(menu.entries[i].text);
    EXPECT_NE(shown.find('&'), std::string::npos) << shown;  // the mnemonic stays
  }
  EXPECT_EQ(TrCp932(menu.Text(kCmdExit)), "E&xit");
  EXPECT_EQ(TrCp932(Cp932("終了してもよろしいですか？").c_str()), "Do you want to quit?");
}

// Formatted messages: the arguments come through, also several lines and numbers.
TEST_F(TextsTest, FormattedMessagesKeepTheirArguments) {
  Use("en");
  const struct {
    const char* japanese;
    const char* english;
  } cases[] = {
      {"'bg/01.bmp'のオープンに失敗しました", "'bg/01.bmp' could not be opened"},
      {"se01.wavのオープンに失敗しました", "se01.wav could not be opened"},
      {"'/home/a b/save001.bin'の作成に失敗しました", "'/home/a b/save001.bin' could not be created"},
      {"4096個以上の配列を使用しました", "More than 4096 arrays were used"},
      {"スクリプトの不正なコードを実行しました(-12)", "The script ran invalid code (-12)"},
      {"このセーブデータは壊れているか、このゲームのものではないため読み込めません\nデータが途中で終わっています",
       "This saved game cannot be loaded: it is damaged or belongs to another game\nThe data ends too early"},
      {"007. [未使用]", "007. [Empty]"},
      {"システムセーブデータが壊れているか、このゲームのものではないため、読み込めませんでした。\n"
       "設定、フラグ、既読の記録は最初の起動と同じ状態から始まります。\n元のファイルは次の名前で残してあります：\n"
       "/games/a/save000.bin.bad",
       "The system save file is damaged or belongs to another game, so it could not be read.\n"
       "The settings, flags and read marks start as on a first run.\nThe original file has been kept as:\n"
       "/games/a/save000.bin.bad"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrCp932(Cp932(c.japanese).c_str()), c.english) << c.japanese;
  }
  // Japanese arguments keep their bytes.
  EXPECT_EQ(Utf8(TrCp932(Cp932("フォント「ＭＳ 明朝」が見つかりません").c_str())), "The font \"ＭＳ 明朝\" was not found");
  EXPECT_EQ(Utf8(TrCp932(Cp932("テキストスタイラ3に対して1024バイト以上の文字列が登録された\nゲームの文").c_str())),
            "Text styler 3 was given a text of 1024 bytes or more\nゲームの文");
}

// What the catalogue does not know passes unchanged, byte for byte (a game's own text).
TEST_F(TextsTest, UnknownTextsAndBrokenBytesPassUnchanged) {
  Use("en");
  for (const std::string& text : {Cp932("ゲームのメッセージ"), std::string("plain"), std::string("\x83"),
                                  std::string("ab\x81"), std::string(), Cp932("終了してもよろしいですか？ ")}) {
    EXPECT_EQ(TrCp932(text.c_str()), text);
  }
}

TEST_F(TextsTest, TheJapaneseCatalogueIsTheEngineTextsUnchanged) {
  Use("ja");
  size_t count = 0;
  const char* const* messages = EngineMessageTexts(count);
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(TrCp932(messages[i]), messages[i]);
  HMenu menu;
  for (int i = 0; i < menu.count; ++i) EXPECT_EQ(TrCp932(menu.entries[i].text), menu.entries[i].text);
  EXPECT_EQ(Tr("dialogs", "キャンセル(&C)"), "キャンセル(&C)");
  EXPECT_EQ(Tr("library", "&Play"), "プレイ(&P)");
}

// Every label of the settings, character and save/load dialogs (read from their tables in the
// Qt backend's source) has its English form; the fixed letters and digits need none.
TEST_F(TextsTest, EveryDialogLabelHasItsEnglishForm) {
  Use("en");
  std::string source;
  for (const char* file : {"/src/platform/qt/qt_settings_dialogs.cpp", "/src/platform/qt/qt_save_dialog.cpp"}) {
    std::ifstream in(std::string(TPX_SOURCE_DIR) + file);
    source += std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A label is the first quoted text after "Kind::X," or "Make(ID," in a table, or the text
  // the save dialog's buttons ask for.
  int labels = 0;
  size_t lineStart = 0;
  while (lineStart < source.size()) {
    const size_t lineEnd = std::min(source.find('\n', lineStart), source.size());
    const std::string line = source.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    size_t at = std::string::npos;
    for (const char* marker : {"Kind::", "Make(", "Tr(\"dialogs\", "}) {
      if (const size_t m = line.find(marker); m != std::string::npos) at = std::min(at, m + std::strlen(marker));
    }
    if (at == std::string::npos) continue;
    const size_t open = line.find('"', at);
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos || close == open + 1) continue;
    const std::string text = line.substr(open + 1, close - open - 1);
    if (text.size() == 1 || text.find_first_not_of("0123456789") == std::string::npos) continue;  // R, G, B, A, 255
    ++labels;
    EXPECT_NE(Tr("dialogs", text.c_str()), text) << text;
  }
  EXPECT_GT(labels, 60);
}

std::vector<std::string> OptionLines(const std::string& help) {
  std::vector<std::string> options;
  size_t start = 0;
  while (start < help.size()) {
    size_t end = help.find('\n', start);
    if (end == std::string::npos) end = help.size();
    const std::string line = help.substr(start, end - start);
    if (line.compare(0, 4, "  --") == 0) options.push_back(line.substr(0, line.find(' ', 4)));
    start = end + 1;
  }
  return options;
}

// Every paragraph of --help has its Japanese form (no English paragraph is left over when the
// catalogue is complete) and every option still starts its line.
TEST_F(TextsTest, HelpIsTranslatedOptionByOption) {
  const std::string english = OptionsHelp();
  Use("en");
  EXPECT_EQ(TrParagraphs("help", english.c_str()), english);
  Use("ja");
  const std::string japanese = TrParagraphs("help", english.c_str());
  EXPECT_EQ(OptionLines(japanese), OptionLines(english));
  EXPECT_NE(japanese.find("使い方: tpx"), std::string::npos);
  EXPECT_EQ(japanese.back(), '\n');
  size_t start = 0;
  while (start < japanese.size()) {
    size_t end = japanese.find('\n', start);
    const std::string line = japanese.substr(start, end - start);
    if (line.compare(0, 4, "  --") == 0) {
      bool wide = false;
      for (unsigned char c : line) wide = wide || c >= 0x80;
      EXPECT_TRUE(wide) << "untranslated: " << line;
    }
    start = end + 1;
  }
}

TEST(ChooseLanguage, FromTheOptionTheHeadlessDefaultAndTheLocale) {
  const struct {
    const char* requested;
    bool headless;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  } cases[] = {
      {"en", true, nullptr, nullptr, "ja_JP.UTF-8", "en"},
      {"ja", false, nullptr, nullptr, "en_US.UTF-8", "ja"},
      {"", true, nullptr, nullptr, "en_US.UTF-8", "ja"},
      {"", false, nullptr, nullptr, "en_US.UTF-8", "en"},
      {"", false, nullptr, nullptr, "ja_JP.UTF-8", "ja"},
      {"", false, nullptr, "ja_JP.UTF-8", "en_US.UTF-8", "ja"},
      {"", false, "C", "ja_JP.UTF-8", "ja_JP.UTF-8", ""},
      {"", false, nullptr, nullptr, "C.UTF-8", ""},
      {"", false, nullptr, nullptr, "POSIX", ""},
      {"", false, nullptr, "", "Cy_GB", "en"},
      {"", false, nullptr, nullptr, nullptr, ""},
      {"", false, nullptr, nullptr, "de_DE.UTF-8", "en"},
  };
  for (const auto& c : cases) {
    auto set = [](const char* name, const char* value) {
      if (value) setenv(name, value, 1);
      else unsetenv(name);
    };
    set("LC_ALL", c.lcAll);
    set("LC_MESSAGES", c.lcMessages);
    set("LANG", c.lang);
    EXPECT_EQ(ChooseLanguage(c.requested, c.headless), c.expected)
        << c.requested << " " << c.headless << " " << (c.lang ? c.lang : "-");
  }
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

}  // namespace
