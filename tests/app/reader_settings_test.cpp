// The readers' settings file: each setting into the options, the command line read after it
// winning, and lines that cannot be understood skipped with a warning while the rest applies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/reader_settings.h"

namespace {

// Feeds settings text to the parser and compares the options and warnings it leaves, then checks
// the command line, the settings path and an absent file. Every table row starts from fresh
// options, so 0, false and 175 are what a refused setting leaves behind. Each refused line adds
// one warning, as in the row with four bad lines and a count of 4.
TEST(ReaderSettings, EachSettingAndEachRefusal) {
  struct Case {
    const char* text;
    int32_t port;
    bool clipboard, voicing, atStart;
    int32_t rate;
    size_t warnings;
  } cases[] = {
      {"", 0, false, false, false, 175, 0},
      {"text-hook = 8765\n", 8765, false, false, false, 175, 0},
      {"  text-hook=6677  # for the reader's page\r\n", 6677, false, false, false, 175, 0},
      {"text-clipboard = on\nself-voicing = yes\nspeech-start = 1\nspeech-rate = 300\n", 0, true, true, true, 300, 0},
      {"self-voicing = on\nself-voicing = off\n", 0, false, false, false, 175, 0},
      {"text-hook = 8765\ntext-hook = off\n", 0, false, false, false, 175, 0},
      {"text-hook = -1\n", 0, false, false, false, 175, 1},
      {"text-hook = 65536\n", 0, false, false, false, 175, 1},
      {"text-hook = 80x\n", 0, false, false, false, 175, 1},
      {"speech-rate = 79\nspeech-rate = 451\n", 0, false, false, false, 175, 2},
      {"self-voicing = maybe\nvolume = 3\njust words\n= on\n", 0, false, false, false, 175, 4},
      {"bad line\ntext-clipboard = on", 0, true, false, false, 175, 1},  // the rest applies, no final newline
  };
  for (const Case& c : cases) {
    HOptions o;
    std::vector<std::string> warnings;
    ParseReaderSettings(c.text, o, warnings);
    EXPECT_EQ(o.textHookPort, c.port) << c.text;
    EXPECT_EQ(o.textClipboard, c.clipboard) << c.text;
    EXPECT_EQ(o.selfVoicing, c.voicing) << c.text;
    EXPECT_EQ(o.speechAtStart, c.atStart) << c.text;
    EXPECT_EQ(o.speechRate, c.rate) << c.text;
    EXPECT_EQ(warnings.size(), c.warnings) << c.text;
  }
  HOptions o;
  std::vector<std::string> warnings;
  ParseReaderSettings("x\ntext-hook = off\n", o, warnings);
  // An assertion that stops the test, because warnings[0] is read next.
  ASSERT_EQ(warnings.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(warnings[0].rfind("line 1: 'x'", 0), 0u) << warnings[0];
}

// Both parsers write into the same options, the settings first: 9000 then replaces 8765, while 300
// stays.
TEST(ReaderSettings, TheCommandLineWins) {
  HOptions o;
  std::vector<std::string> warnings;
  ParseReaderSettings("text-hook = 8765\nspeech-rate = 300\n", o, warnings);
  const char* argv[] = {"tpx", "--text-hook", "9000", "--headless"};
  std::string error;
  ASSERT_TRUE(ParseOptions(4, argv, o, error)) << error;
  EXPECT_EQ(o.textHookPort, 9000);
  EXPECT_EQ(o.speechRate, 300) << "not given on the command line: the stored one";
}

TEST(ReaderSettings, BesideTheGamepadsFile) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards saved serves only
  // to tell set from unset.
  const std::string keep = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  // A failure here does not end the test, so the environment is still restored below.
  EXPECT_EQ(ReaderSettingsPath(), "/tmp/cfg/tpx/readers.conf");
  if (saved) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  HOptions o;
  LoadReaderSettings("/nonexistent/readers.conf", o);  // no file: nothing changes
  EXPECT_EQ(o.textHookPort, 0);
  EXPECT_FALSE(o.selfVoicing);
}

}  // namespace
