#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file.h"
#include "res_test_util.h"

namespace {

// A game folder holding files with mixed-case and Japanese (UTF-8 on disk) names, a file
// just outside it, and the folder registered as a game folder.
struct GameFolder : ::testing::Test {
  TempDir temp;
  std::string game = temp / "game";
  void SetUp() override {
    WriteNative(game + "/BG/Title.png", "title");
    WriteNative(game + "/bg/other.png", "other-folder");   // a second folder differing in case
    WriteNative(game + "/A.txt", "upper");
    WriteNative(game + "/a.txt", "lower");
    WriteNative(game + "/表示/画像.dat", "kanji");        // 表 is 0x95 0x5C in cp932
    WriteNative(temp / "secret", "outside");
    RegisterGameFolder(game.c_str());
  }
  std::string Read(const std::string& gamePart) {
    auto file = OpenFileForReading((game + "/" + gamePart).c_str());
    if (!file) return "<not found>";
    std::string bytes(size_t(file->Size()), '\0');
    file->Read(bytes.data(), int64_t(bytes.size()));
    return bytes;
  }
};

}  // namespace

TEST_F(GameFolder, ResolvesCaseAndCp932Names) {
  struct Case {
    const char* request;
    const char* expected;
  } cases[] = {
      {"BG/Title.png", "title"},
      {"bg/title.PNG", "title"},          // "BG" sorts before "bg" and holds the file
      {"bg/other.png", "other-folder"},   // exact folder name first
      {"Bg/OTHER.png", "other-folder"},
      {"a.txt", "lower"},                 // exact name wins over a case variant
      {"A.txt", "upper"},
      {"A.TXT", "upper"},                 // no exact name: first match in byte order
      {"\x95\x5C\x8E\xA6/\x89\xE6\x91\x9C.dat", "kanji"},
      {"\x95\x5C\x8E\xA6\\\x89\xE6\x91\x9C.DAT", "kanji"},  // single-byte backslash separates
      {"./bg//other.png", "other-folder"},
      {"missing.png", "<not found>"},
      {"bg", "<not found>"},              // a folder is not a file
      {"\x95", "<not found>"},            // not valid cp932
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.request), c.expected) << c.request;
}

TEST_F(GameFolder, RequestsCannotLeaveTheFolder) {
  const char* cases[] = {"../secret", "/etc/passwd", "bg/../../secret", "..\\secret", "bg/..", "\\etc\\passwd",
                         "BG/../../secret"};
  for (const char* request : cases) {
    EXPECT_EQ(Read(request), "<not found>") << request;
    EXPECT_FALSE(FileExistsForReading((game + "/" + request).c_str())) << request;
    EXPECT_FALSE(WriteFileAtomically((game + "/" + request).c_str(), "x", 1)) << request;
  }
  EXPECT_EQ(ReadNative(temp / "secret"), "outside");
  // The folder's own path, outside the game part, is native and may hold anything.
  EXPECT_TRUE(FileExistsForReading((temp / "secret").c_str()));
}

TEST_F(GameFolder, WritesReplaceTheMatchingFileAtomically) {
  WriteNative(game + "/Save001.BIN", std::string(100, 'o'));
  ASSERT_TRUE(WriteFileAtomically((game + "/save001.bin").c_str(), "new", 3));
  EXPECT_EQ(ReadNative(game + "/Save001.BIN"), "new");
  EXPECT_FALSE(std::filesystem::exists(game + "/save001.bin"));
  ASSERT_TRUE(WriteFileAtomically((game + "/bg/\x90\x56.bin").c_str(), "jp", 2));  // 新.bin
  EXPECT_EQ(ReadNative(game + "/bg/新.bin"), "jp");
  EXPECT_FALSE(WriteFileAtomically((game + "/nofolder/x.bin").c_str(), "x", 1));
  std::vector<std::string> names;
  ASSERT_TRUE(ListFolder((game + "/bg").c_str(), names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"other.png", "\x90\x56.bin"}));  // unsigned byte order
  ASSERT_TRUE(ListFolder(game.c_str(), names));
  EXPECT_NE(std::find(names.begin(), names.end(), "\x95\x5C\x8E\xA6"), names.end());
  for (const std::string& n : names) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}

TEST(Cp932Names, Conversion) {
  std::string utf8, cp932;
  EXPECT_TRUE(Cp932ToUtf8("\x95\x5C\x8E\xA6", utf8));
  EXPECT_EQ(utf8, "表示");
  EXPECT_TRUE(Utf8ToCp932("画像", cp932));
  EXPECT_EQ(cp932, "\x89\xE6\x91\x9C");
  EXPECT_FALSE(Utf8ToCp932("\xF0\x9F\x98\x80", cp932));  // an emoji has no cp932 form
  EXPECT_FALSE(Cp932ToUtf8("\x81", utf8));
}

TEST(Cp932Names, LossyConversionReplacesOnlyTheBrokenBytes) {
  struct Case {
    const char* in;
    const char* out;
  } toUtf8[] = {
      {"a\x95\x5C" "b", "a表b"},
      {"a\xFF" "b", "a?b"},             // not a cp932 byte
      {"a\x82", "a?"},                  // a lead byte at the end
      {"\x82 \x82\xA0", "? あ"},        // a stray lead byte keeps the character after it
      {"\x85\x82\xA0", "?あ"},          // ... even when that one could have been its trail
  }, toCp932[] = {
      {"a表b", "a\x95\x5C" "b"},
      {"a\xF0\x9F\x98\x80" "b", "a????b"},  // no cp932 form: one '?' a byte
      {"\xE3\x81" "a", "??a"},              // a cut UTF-8 sequence
  };
  for (const Case& c : toUtf8) EXPECT_EQ(Cp932ToUtf8Lossy(c.in, "?"), c.out) << c.in;
  for (const Case& c : toCp932) EXPECT_EQ(Utf8ToCp932Lossy(c.in, "?"), c.out) << c.in;
}

TEST_F(GameFolder, NativeWritesTakeThePathAsGivenInsideAGameFolder) {
  WriteNative(game + "/Shot.png", "old");
  ASSERT_TRUE(WriteNativeFileAtomically((game + "/shot.png").c_str(), "new", 3));
  ASSERT_TRUE(WriteNativeFileAtomically((game + "/画面.png").c_str(), "jp", 2));  // UTF-8, not cp932
  EXPECT_EQ(ReadNative(game + "/Shot.png"), "old");
  EXPECT_EQ(ReadNative(game + "/shot.png"), "new");
  EXPECT_EQ(ReadNative(game + "/画面.png"), "jp");
  EXPECT_FALSE(WriteNativeFileAtomically((game + "/nofolder/x.bin").c_str(), "x", 1));
}
