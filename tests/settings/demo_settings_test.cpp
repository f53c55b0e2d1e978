// The demo game's settings: its characters' chips take the colours chosen in the character
// dialog, and its message window takes the colour of the display settings, from the frame
// after the dialog closes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/png.h"

namespace {

namespace fs = std::filesystem;

uint32_t At(const PngImage& p, int x, int y) { return p.pixels[size_t(y) * p.width + x] & 0xFFFFFF; }

TEST(DemoSettings, ChipsAndMessageWindowFollowTheDialogs) {
  const fs::path dir = fs::temp_directory_path() / ("tpx-demo-settings-" + std::to_string(getpid()));
  fs::create_directories(dir / "saves");
  std::ofstream(dir / "input.txt") << "5 command 40014\n8 command 40010\n";
  const std::string shot = (dir / "shot").string();
  const std::string cmd = std::string(TPX_BINARY_DIR) + "/src/app/tpx --headless --step 16 --ticks 12 --save-dir '" +
                          (dir / "saves").string() + "' --input '" + (dir / "input.txt").string() +
                          "' --answer 'set:1026=0,set:1027=255,set:1028=0,ok,set:1026=255,set:1027=0,set:1028=0,"
                          "set:1029=255,ok' --shot 4:" + shot + "4.png --shot 12:" + shot + "12.png '" +
                          TPX_BINARY_DIR + "/demo/game'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  PngImage before, after;
  std::string error;
  ASSERT_TRUE(ReadPng((shot + "4.png").c_str(), before, error)) << error;
  ASSERT_TRUE(ReadPng((shot + "12.png").c_str(), after, error)) << error;
  EXPECT_EQ(At(before, 30, 522), 0xFFD278u) << "the hero's registered colour";
  EXPECT_EQ(At(before, 30, 546), 0xFA96BEu) << "the heroine's";
  // The window is probed left of the message text, which lies over the rest of it.
  EXPECT_NE(At(before, 52, 550), 0xFF0000u);
  EXPECT_EQ(At(after, 30, 522), 0x00FF00u) << "the colour chosen for the hero";
  EXPECT_EQ(At(after, 30, 546), 0xFA96BEu);
  EXPECT_EQ(At(after, 52, 550), 0xFF0000u) << "an opaque red message window";
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
