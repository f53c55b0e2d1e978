// Translations played by the built tpx: programs compiled and their strings exported by the
// built tpxtool, a catalog filled in, then `tpx --headless --translation FILE`.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/png.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = TPX_BINARY_DIR "/tools/tpxtool/tpxtool";
const std::string kEngine = TPX_BINARY_DIR "/src/app/tpx";
const std::string kDemo = TPX_BINARY_DIR "/demo/game";
const std::string kGolden = TPX_SOURCE_DIR "/tests/translation/golden";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The exported catalog with msgstr filled in for the entries whose msgid is a key.
std::string Translate(const std::string& po, const std::map<std::string, std::string>& translations) {
  std::istringstream in(po);
  std::string out, line, id;
  while (std::getline(in, line)) {
    if (line.rfind("msgid \"", 0) == 0) id = line.substr(7, line.size() - 8);
    if (line == "msgstr \"\"" && translations.count(id)) line = "msgstr \"" + translations.at(id) + "\"";
    out += line + "\n";
  }
  return out;
}

class TranslationRun : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("tpx_translation_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "game");
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Shell(const std::string& cmd) {
    const std::string full = "cd '" + dir_.string() + "' && " + cmd + " >out.txt 2>err.txt";
    const int status = std::system(full.c_str());
    out_ = ReadFile(dir_ / "out.txt");
    err_ = ReadFile(dir_ / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Compiles programs/NAME into game/prog.bch and exports its strings to prog.po.
  std::string CompileAndExport(const std::string& name) {
    const std::string src = std::string(TPX_SOURCE_DIR) + "/tests/translation/programs/" + name;
    EXPECT_EQ(Shell("'" + kTool + "' script compile '" + src + "' -o game/prog.bch"), 0) << err_;
    EXPECT_EQ(Shell("'" + kTool + "' script strings export game/prog.bch prog.po"), 0) << err_;
    return ReadFile(dir_ / "prog.po");
  }
  // Runs a game folder headless; `extra` options before it. Returns the exit status.
  int Play(const std::string& folder, int ticks, const std::string& extra) {
    return Shell("timeout 120 '" + kEngine + "' --headless --step 16 --ticks " + std::to_string(ticks) + " " + extra +
                 " '" + folder + "'");
  }
  std::vector<std::string> InfoLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out_);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("[info] ", 0) == 0) lines.push_back(line.substr(7));
    return lines;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  std::string out_, err_;
};

TEST_F(TranslationRun, TheScriptReadsTheTranslationEverywhereAndTheCountsArePrinted) {
  const std::string po = CompileAndExport("reader.tps");
  WriteFile(dir_ / "en.po", Translate(po, {{"はじめまして", "Nice to meet you"}}));
  ASSERT_EQ(Play("game", 3, "--translation en.po --save-dir saves"), 0) << err_;
  EXPECT_EQ(InfoLines(), (std::vector<std::string>{"unread\\ntrue", "text\\n\"Nice to meet you|07\"", "same\\ntrue"}));
  EXPECT_NE(err_.find("tpx: translation " + Path("en.po") + ": 1 applied, 5 kept as the original (fuzzy or empty), 0 mismatched"),
            std::string::npos)
      << err_;
  // --translation none, and the same folder without the option: the originals.
  for (const std::string& none : {std::string("--translation none"), std::string()}) {
    ASSERT_EQ(Play("game", 3, none + " --save-dir fresh" + std::to_string(none.size())), 0) << err_;
    EXPECT_EQ(InfoLines(), (std::vector<std::string>{"unread\\ntrue", "text\\n\"はじめまして|07\"", "same\\nfalse"}));
    EXPECT_EQ(err_.find("translation"), std::string::npos) << err_;
  }
}

TEST_F(TranslationRun, ReadMarksCarryOverBetweenTheOriginalAndTheTranslationBothWays) {
  const std::string po = CompileAndExport("reader.tps");
  WriteFile(dir_ / "en.po", Translate(po, {{"はじめまして", "Nice to meet you"}}));
  // Original first: the translation sees the text as read.
  ASSERT_EQ(Play("game", 3, "--save-dir a"), 0) << err_;
  EXPECT_EQ(InfoLines()[0], "unread\\ntrue");
  ASSERT_EQ(Play("game", 3, "--translation en.po --save-dir a"), 0) << err_;
  EXPECT_EQ(InfoLines()[0], "unread\\nfalse");
  // Translation first: the original sees it as read.
  ASSERT_EQ(Play("game", 3, "--translation en.po --save-dir b"), 0) << err_;
  EXPECT_EQ(InfoLines()[0], "unread\\ntrue");
  ASSERT_EQ(Play("game", 3, "--save-dir b"), 0) << err_;
  EXPECT_EQ(InfoLines()[0], "unread\\nfalse");
}

TEST_F(TranslationRun, TheLanguageOrTheLocalePicksTheGamesOwnTranslation) {
  const std::string po = CompileAndExport("reader.tps");
  fs::create_directories(dir_ / "game/translations");
  WriteFile(dir_ / "game/translations/de.po", Translate(po, {{"はじめまして", "Nice to meet you"}}));
  // Headless runs take ja without --lang: no ja.po, untranslated.
  ASSERT_EQ(Play("game", 3, "--save-dir s1"), 0) << err_;
  EXPECT_EQ(InfoLines()[1], "text\\n\"はじめまして|07\"");
  // The locale's language is looked for in a window only; headless, --lang names it (its
  // value is checked by the options: only ja and en are engine languages).
  WriteFile(dir_ / "game/translations/en.po", ReadFile(dir_ / "game/translations/de.po"));
  ASSERT_EQ(Play("game", 3, "--lang en --save-dir s2"), 0) << err_;
  EXPECT_EQ(InfoLines()[1], "text\\n\"Nice to meet you|07\"");
  EXPECT_NE(err_.find("translations/en.po: 1 applied"), std::string::npos) << err_;
  // --help names the translation a game would be played with.
  ASSERT_EQ(Shell("'" + kEngine + "' --help --lang en game"), 0);
  EXPECT_NE(out_.find("Translation: " + (dir_ / "game/translations/en.po").string() + " (--lang en)"), std::string::npos)
      << out_;
}

TEST_F(TranslationRun, MismatchedEntriesAreSkippedAndCountedDamagedFilesRefused) {
  const std::string po = CompileAndExport("reader.tps");
  std::string other = Translate(po, {{"はじめまして", "Nice to meet you"}, {"Nice to meet you", "Schön"}});
  // An entry made for another version: its original differs; another at an offset with no
  // string.
  const size_t at = other.find("msgid \"Nice to meet you\"");
  ASSERT_NE(at, std::string::npos);
  other.replace(at, 24, "msgid \"Nice to see you\"");
  other += "\nmsgctxt \"0x00000001\"\nmsgid \"x\"\nmsgstr \"y\"\n";
  WriteFile(dir_ / "other.po", other);
  ASSERT_EQ(Play("game", 3, "--translation other.po --save-dir s"), 0) << err_;
  EXPECT_NE(err_.find("tpx: translation " + Path("other.po") + ": 1 applied, 4 kept as the original (fuzzy or empty), 2 mismatched "
                      "(not this script's strings; skipped)"),
            std::string::npos)
      << err_;
  EXPECT_EQ(InfoLines()[2], "same\\ntrue");  // the mismatched entry ("Schön") did not apply
  // A damaged file: refused with its line, the game runs untranslated to its end.
  std::string damaged = Translate(po, {{"はじめまして", "Nice to meet you"}});
  damaged += "\nmsgctxt \"0x00000010\"\nmsgid \"unterminated\nmsgstr \"\"\n";
  WriteFile(dir_ / "damaged.po", damaged);
  const int line = int(std::count(damaged.begin(), damaged.end(), '\n')) - 1;
  ASSERT_EQ(Play("game", 3, "--translation damaged.po --save-dir s2"), 0) << err_;
  EXPECT_NE(err_.find("tpx: translation " + Path("damaged.po") + ": line " + std::to_string(line) +
                      ": a quoted string is expected; the file is refused and the game runs untranslated"),
            std::string::npos)
      << err_;
  EXPECT_EQ(InfoLines()[1], "text\\n\"はじめまして|07\"");
}

TEST_F(TranslationRun, AnMoFileMadeByMsgfmtIsAppliedLikeItsPo) {
  const std::string po = CompileAndExport("reader.tps");
  WriteFile(dir_ / "en.po", Translate(po, {{"はじめまして", "Nice to meet you"}}));
  ASSERT_EQ(Shell("msgfmt -o en.mo en.po"), 0) << err_;
  ASSERT_EQ(Play("game", 3, "--translation en.mo --save-dir s"), 0) << err_;
  EXPECT_EQ(InfoLines()[1], "text\\n\"Nice to meet you|07\"");
  EXPECT_NE(err_.find("tpx: translation " + Path("en.mo") + ": 1 applied"), std::string::npos) << err_;
}

TEST_F(TranslationRun, AThreeHundredCharacterMessageIsPrintedToItsEnd) {
  const std::string po = CompileAndExport("message.tps");
  std::string longText;
  while (longText.size() < 300) longText += "A rather long line of English. ";
  longText.resize(300);
  WriteFile(dir_ / "en.po", Translate(po, {{"原文のメッセージ", longText}}));
  // 2 ms a character, 16 ms a tick: 38 ticks for 300 characters.
  ASSERT_EQ(Play("game", 60, "--translation en.po --save-dir s"), 0) << err_;
  EXPECT_EQ(InfoLines(), std::vector<std::string>{"printed\\n1"});
  EXPECT_EQ(err_.find("error"), std::string::npos) << err_;
}

TEST_F(TranslationRun, CharactersOutsideCp932AreDrawnAsTheGoldenImageShows) {
  const std::string po = CompileAndExport("message.tps");
  WriteFile(dir_ / "intl.po",
            Translate(po, {{"原文のメッセージ", "Grüße aus Łódź — Ça va? Привет, Ωμέγα! 한국어 문장 简体中文 Sie sagte: "
                                                  "„Wunderschön“ und ging."}}));
  ASSERT_EQ(Play("game", 40, "--translation intl.po --save-dir s --shot 40:shot.png"), 0) << err_;
  PngImage shot;
  std::string error;
  ASSERT_TRUE(ReadPng(Path("shot.png").c_str(), shot, error)) << error;
  // The message window: 400 x 160 at (20, 20).
  std::vector<uint32_t> crop;
  for (int y = 20; y < 180; ++y)
    for (int x = 20; x < 420; ++x) crop.push_back(shot.pixels[size_t(y) * shot.width + x] & 0xFFFFFF);
  const std::string golden = kGolden + "/utf8_message.png";
  if (std::getenv("TPX_UPDATE_GOLDEN")) {
    fs::create_directories(kGolden);
    ASSERT_TRUE(WritePng(golden.c_str(), crop.data(), 400, 160, 400 * 4, false, error)) << error;
  }
  PngImage expected;
  ASSERT_TRUE(ReadPng(golden.c_str(), expected, error)) << error;
  ASSERT_EQ(expected.width, 400);
  ASSERT_EQ(expected.height, 160);
  int differ = 0;
  for (size_t i = 0; i < crop.size(); ++i) differ += (expected.pixels[i] & 0xFFFFFF) != crop[i];
  EXPECT_EQ(differ, 0) << "the message differs from the golden image";
}

// The demo's four messages in other Japanese (cp932, no Latin letter, no space).
const std::map<std::string, std::string> kJapanese = {
    {"ようこそ、ＴＰＸのデモへ。~クリックで次へ。", "デモへようこそ。~押すと次の場面へ進む。"},
    {"彼女が一歩前に出た。~ホイールを上に回すと、前のページが読める。", "彼女は前へ歩み出た。~輪を上へ回せば、前の頁を読める。"},
    {"二人は場所を入れ替えた。~Ctrlを押している間は、文字がすぐに出る。", "二人は入れ替わった。~制御鍵の間、文字はすぐ出る。"},
    {"彼の姿が薄れていく。~次は最初の場面に戻る。", "彼は消えていく。~次は始めに戻る。"},
};

TEST_F(TranslationRun, AJapaneseTranslationAtRunTimeAndImportedGiveTheSameFramesAndSound) {
  fs::copy(kDemo, dir_ / "runtime", fs::copy_options::recursive);
  fs::copy(kDemo, dir_ / "imported", fs::copy_options::recursive);
  fs::remove_all(dir_ / "runtime/translations");
  fs::remove_all(dir_ / "imported/translations");
  ASSERT_EQ(Shell("'" + kTool + "' script strings export runtime/demo.bch demo.po"), 0) << err_;
  WriteFile(dir_ / "ja.po", Translate(ReadFile(dir_ / "demo.po"), kJapanese));
  ASSERT_EQ(Shell("'" + kTool + "' script strings import runtime/demo.bch ja.po -o imported/demo.bch"), 0) << err_;
  WriteFile(dir_ / "input.txt", "70 ldown 400 300\n71 lup 400 300\n200 ldown 400 300\n201 lup 400 300\n");
  const std::vector<int> ticks = {30, 60, 120, 190, 260};
  auto shots = [&](const std::string& run) {
    std::string s;
    for (int t : ticks) s += " --shot " + std::to_string(t) + ":" + run + std::to_string(t) + ".png";
    return s + " --audio-out " + run + ".wav --input input.txt --save-dir saves_" + run;
  };
  ASSERT_EQ(Play("runtime", 260, "--translation ja.po" + shots("rt")), 0) << err_;
  EXPECT_NE(err_.find("4 applied"), std::string::npos) << err_;
  ASSERT_EQ(Play("imported", 260, shots("im")), 0) << err_;
  ASSERT_EQ(Play("runtime", 260, "--translation none" + shots("or")), 0) << err_;
  for (int t : ticks) {
    const std::string rt = ReadFile(dir_ / ("rt" + std::to_string(t) + ".png"));
    ASSERT_FALSE(rt.empty());
    EXPECT_EQ(rt, ReadFile(dir_ / ("im" + std::to_string(t) + ".png"))) << "tick " << t;
  }
  EXPECT_NE(ReadFile(dir_ / "rt60.png"), ReadFile(dir_ / "or60.png")) << "the translation shows";
  const std::string wav = ReadFile(dir_ / "rt.wav");
  EXPECT_GT(wav.size(), 44u);
  EXPECT_EQ(wav, ReadFile(dir_ / "im.wav"));
}

}  // namespace

namespace {

TEST_F(TranslationRun, StringsCheckNamesTheLinesThatOverflowTheWindow) {
  const std::string po = CompileAndExport("message.tps");
  std::string text;
  for (int k = 0; k < 14; ++k) text += "A rather long line of English. ";
  WriteFile(dir_ / "long.po", Translate(po, {{"原文のメッセージ", text}}));
  WriteFile(dir_ / "short.po", Translate(po, {{"原文のメッセージ", "A short line."}}));
  // The window of message.tps: 400 x 160, size 20, no line spacing: 8 lines.
  EXPECT_EQ(Shell("'" + kTool + "' script strings check game/prog.bch long.po"), 1) << err_;
  const size_t first = out_.find("long.po:");
  ASSERT_NE(first, std::string::npos) << out_;
  EXPECT_NE(out_.find(": line 9 of the text lies below the window of styler 0"), std::string::npos) << out_;
  EXPECT_EQ(out_.find(": line 8 of the text"), std::string::npos) << out_;
  EXPECT_NE(out_.find("1 printed by TextPrint laid out"), std::string::npos) << out_;
  EXPECT_EQ(Shell("'" + kTool + "' script strings check game/prog.bch short.po"), 0) << err_;
  EXPECT_NE(out_.find("0 lines overflow"), std::string::npos) << out_;
  // Import shares the check, laid out as the new image shows the text (an original's rules):
  // 240 one-byte characters pass the page's 128 glyphs, a warning naming the entry.
  std::string page;
  for (int k = 0; k < 12; ++k) page += "A rather long line. ";
  WriteFile(dir_ / "page.po", Translate(po, {{"原文のメッセージ", page}}));
  EXPECT_EQ(Shell("'" + kTool + "' script strings import game/prog.bch page.po -o imported.bch"), 0) << err_;
  EXPECT_NE(err_.find("tpxtool script strings import: page.po:22:1: warning: entry 0x00000065"), std::string::npos) << err_;
  EXPECT_NE(err_.find("the translation prints 240 glyphs; a page of TextPrint holds 128"), std::string::npos) << err_;
  EXPECT_EQ(err_.find("page-limit"), std::string::npos) << "named once: " << err_;
  EXPECT_EQ(Shell("'" + kTool + "' script strings import game/prog.bch short.po -o imported.bch"), 0) << err_;
  EXPECT_EQ(err_, "");
  // The engine plays the long one to its end all the same.
  ASSERT_EQ(Play("game", 120, "--translation long.po --save-dir s"), 0) << err_;
  EXPECT_EQ(InfoLines(), std::vector<std::string>{"printed\\n1"});
}

}  // namespace

namespace {

// The demo's messages reach TextPrint through an array and a parameter; its window is set up
// in another function, after the print in the code. The check finds and lays out all four.
TEST_F(TranslationRun, StringsCheckLaysOutTheDemosMessagesAndNamesOneTooLongWithItsEntry) {
  const std::string image = kDemo + "/demo.bch", english = TPX_SOURCE_DIR "/demo/translations/en.po";
  ASSERT_EQ(Shell("'" + kTool + "' script strings check '" + image + "' '" + english + "'"), 0) << out_ << err_;
  EXPECT_NE(out_.find("4 printed by TextPrint laid out, 0 in a window not known without running; 0 lines overflow"),
            std::string::npos)
      << out_;
  // The second message made too long for the window's three lines: named by its msgctxt line.
  const std::string po = ReadFile(english);
  const std::string id = "msgid \"彼女が一歩前に出た。~ホイールを上に回すと、前のページが読める。\"\n";
  const size_t at = po.find(id);
  ASSERT_NE(at, std::string::npos);
  const size_t context = po.rfind("msgctxt \"", at);
  const std::string entry = po.substr(context + 9, 10);
  const int line = int(std::count(po.begin(), po.begin() + std::ptrdiff_t(context), '\n')) + 1;
  const size_t str = po.find("msgstr \"", at) + 8;
  auto withMessage = [&](const std::string& text) {
    std::string out = po;
    return out.replace(str, po.find("\"\n", str) - str, text);
  };
  WriteFile(dir_ / "long.po", withMessage("She stepped forward. Turn the mouse wheel up to read the earlier pages again. "
                                          "Turn it down to come back to this page, and keep reading on and on until the "
                                          "window can hold no more of it."));
  EXPECT_EQ(Shell("'" + kTool + "' script strings check '" + image + "' long.po"), 1) << out_ << err_;
  EXPECT_NE(out_.find("long.po:" + std::to_string(line) + ": entry " + entry +
                      ": line 4 of the text lies below the window of styler 0 (4 lines of 28 pixels; the window is "
                      "624 x 84 and holds 3)\n"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("4 printed by TextPrint laid out, 0 in a window not known without running; 1 line overflow"),
            std::string::npos)
      << out_;
  // The import shares the check, laid out as the rebuilt image shows the text: four lines.
  WriteFile(dir_ / "lines.po", withMessage("She stepped forward.~Turn the wheel up~to read the earlier pages~again."));
  EXPECT_EQ(Shell("'" + kTool + "' script strings import '" + image + "' lines.po -o imported.bch"), 0) << err_;
  EXPECT_EQ(err_, "tpxtool script strings import: warning: lines.po:" + std::to_string(line) + ": entry " + entry +
                      ": line 4 of the text lies below the window of styler 0 (4 lines of 28 pixels; the window is "
                      "624 x 84 and holds 3)\n");
}

// A save made with the translation loads without it and the other way round: constants read
// in the language now played, texts built before the save as they were saved.
TEST_F(TranslationRun, SavesLoadWithAndWithoutTheTranslation) {
  const std::string po = CompileAndExport("saves.tps");
  WriteFile(dir_ / "en.po", Translate(po, {{"はじめまして", "Nice to meet you"}}));
  WriteFile(dir_ / "save.txt", "25 command 40006\n");
  WriteFile(dir_ / "load.txt", "1 command 40005\n");
  struct Case {
    std::string saveWith, loadWith, line, greeting;
  };
  const std::vector<Case> cases = {
      {"--translation en.po", "--translation none", "line\\n\"はじめまして\"", "greeting\\n\"Nice to meet you!\""},
      {"--translation none", "--translation en.po", "line\\n\"Nice to meet you\"", "greeting\\n\"はじめまして!\""},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string saves = "saves" + std::to_string(k++);
    ASSERT_EQ(Play("game", 30, c.saveWith + " --save-dir " + saves + " --input save.txt --answer slot:1"), 0) << err_;
    ASSERT_EQ(Play("game", 25, c.loadWith + " --save-dir " + saves + " --input load.txt --answer slot:1 --shot 24:" +
                                   saves + ".png"),
              0)
        << err_;
    const std::vector<std::string> lines = InfoLines();
    ASSERT_GE(lines.size(), 2u) << out_;
    EXPECT_EQ(lines[lines.size() - 2], c.line) << c.saveWith << " then " << c.loadWith;
    EXPECT_EQ(lines.back(), c.greeting) << c.saveWith << " then " << c.loadWith;
    EXPECT_EQ(out_.find("[error]"), std::string::npos) << out_;
  }
  // The message on the page is the one saved (the page is redrawn from its records).
  EXPECT_NE(ReadFile(dir_ / "saves0.png"), ReadFile(dir_ / "saves1.png"));
}

}  // namespace
