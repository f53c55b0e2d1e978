// The gamepad mapper's rules, over a recording of the window events it reports and the
// pointer of a window that is never seen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/input.h"
#include "gamepad/gamepad_mapper.h"
#include "platform/window.h"

namespace {

// Feeds hand-made pad states to a GamepadMapper one time step at a time and compares the text log
// of resulting events, in exact order, with the expected one. The mapper, the log and the window
// last for a whole test, so a button counts as released when a later state lacks it, and each step
// depends on those before. Pointer position and menu state live in the window and decide whether a
// press becomes a click, a key or a menu key. The later tests parse, describe, save and load the
// mapping from controls to actions.
struct Recorder : WindowEvents {
  std::vector<std::string> log;
  void OnKeyDown(uint32_t vk, uint32_t) override { log.push_back("down " + std::to_string(vk)); }
  void OnKeyUp(uint32_t vk) override { log.push_back("up " + std::to_string(vk)); }
  void OnButton(int code, bool down, int x, int y) override {
    log.push_back(std::string(down ? "press " : "release ") + std::to_string(code) + " " + std::to_string(x) + "," +
                  std::to_string(y));
  }
  void OnWheel(int delta) override { log.push_back("wheel " + std::to_string(delta)); }
  void OnCommand(int32_t) override {}
  void OnCloseRequest() override {}
  void OnMaximize() override {}
  void OnActivate(bool) override {}
};

// Stands in for a window with a menu: opening it only sets a flag, and nothing here closes it
// again.
struct MenuWindow : Window {
  void Present(const uint32_t*, int, int, int) override {}
  void OpenMenu() override { menuOpen = true; }
  // The result tells the mapper whether the menu took the key; keys offered while it is closed are
  // not recorded.
  bool MenuKey(uint32_t vk) override {
    if (menuOpen) keys.push_back(vk);
    return menuOpen;
  }
  bool menuOpen = false;
  std::vector<uint32_t> keys;
};

using Log = std::vector<std::string>;
// The log holds key codes as decimal text, so the expected keys are turned into text once here.
const std::string kEnter = std::to_string(kVkReturn), kEscape = std::to_string(kVkEscape);
const std::string kCtrl = std::to_string(kVkControl);

class Mapper : public testing::Test {
 protected:
  // One pass over an 800 x 600 area, so the centre is 400,300 and the last column is 799. 16 ms is
  // the default step length.
  void Step(const PadState& pad, double ms = 16) { mapper.Update(pad, ms, events, window, 800, 600); }
  PadState Pressed(uint16_t buttons) {
    PadState p;
    p.buttons = buttons;
    return p;
  }
  GamepadMapper mapper;
  Recorder events;
  MenuWindow window;
};

TEST_F(Mapper, ADecidesAsAClickOverTheGameAreaElseAsEnter) {
  // The pointer has not been placed yet, so it is off the area and A becomes Enter.
  Step(Pressed(PadState::kA));
  Step(PadState{});
  window.MovePointer(120, 340);
  Step(Pressed(PadState::kA));
  window.MovePointer(130, 350);  // comes up where the pointer is then
  Step(PadState{});
  EXPECT_EQ(events.log, (Log{"down " + kEnter, "up " + kEnter, "press 4 120,340", "release 4 130,350"}));
}

TEST_F(Mapper, BCancelsAsARightClickOrEscapeAndComesUpAsItWentDown) {
  window.MovePointer(10, 10);
  Step(Pressed(PadState::kB));
  window.MovePointer(-1, -1);  // off the area while held: still a right button coming up
  Step(PadState{});
  Step(Pressed(PadState::kB));
  Step(PadState{});
  EXPECT_EQ(events.log, (Log{"press 5 10,10", "release 5 -1,-1", "down " + kEscape, "up " + kEscape}));
}

TEST_F(Mapper, TheDpadIsTheArrowsTheTriggerCtrlBackTheHistory) {
  PadState p = Pressed(PadState::kUp | PadState::kLeft);
  Step(p);
  p.rightTrigger = GamepadMapper::kTriggerOn - 1;
  Step(p);
  p.rightTrigger = 32767;
  Step(p);
  Step(p);  // held: nothing new
  // This state lacks the arrows and the trigger, so one step gives both arrow releases, the wheel
  // notch and, last, Ctrl coming up. The empty step after it adds nothing, as a wheel notch has no
  // release.
  Step(Pressed(PadState::kBack));
  Step(PadState{});
  EXPECT_EQ(events.log, (Log{"down " + std::to_string(kVkUp), "down " + std::to_string(kVkLeft), "down " + kCtrl,
                             "up " + std::to_string(kVkUp), "up " + std::to_string(kVkLeft), "wheel 120",
                             "up " + kCtrl}));
}

TEST_F(Mapper, TheLeftStickMovesThePointerFasterTheLongerAndStaysInside) {
  PadState p;
  p.leftX = 32767;
  Step(p);  // from off the area: the centre, then one step
  int x = 0, y = 0;
  window.GetPointer(x, y);
  EXPECT_EQ(y, 300);
  const int first = x - 400;
  EXPECT_NEAR(first, GamepadMapper::kPointerSpeed * 16 / 1000, 1.5);
  // 70 steps of 16 ms make 1120 ms of holding the stick.
  for (int k = 0; k < 70; ++k) Step(p);  // past kAccelMs
  int x2 = 0;
  window.GetPointer(x2, y);
  EXPECT_EQ(x2, 799) << "kept inside";
  window.MovePointer(100, 100);  // the mouse moved it: the stick goes on from there
  Step(p);
  window.GetPointer(x, y);
  // The first step was measured in whole pixels, so tripling it also triples its rounding error;
  // hence the tolerance.
  EXPECT_NEAR(x - 100, 3 * first, 2) << "full speed after a second";
  p.leftX = GamepadMapper::kDeadZone;  // inside the dead zone: nothing, and the speed resets
  Step(p);
  window.GetPointer(x2, y);
  EXPECT_EQ(x2, x);
  EXPECT_TRUE(events.log.empty());
}

TEST_F(Mapper, TheRightStickTurnsTheWheelUpForUp) {
  PadState p;
  p.rightY = -32768;
  // 63 steps of 16 ms are 1008 ms, just over the second needed for the full count.
  for (int k = 0; k < 63; ++k) Step(p);  // a second: kWheelNotches notches
  p.rightY = 32767;
  for (int k = 0; k < 16; ++k) Step(p);
  int up = 0, down = 0;
  // An entry that is neither wheel direction counts as up, so a stray event breaks the exact count
  // below.
  for (const std::string& e : events.log) (e == "wheel 120" ? up : e == "wheel -120" ? down : up) += 1;
  EXPECT_EQ(up, int(GamepadMapper::kWheelNotches));
  EXPECT_EQ(down, 2);
}

TEST_F(Mapper, StartOpensTheMenuWhichTheDpadAndAThenWalk) {
  Step(Pressed(PadState::kStart));
  Step(Pressed(PadState::kDown));
  Step(Pressed(PadState::kA));
  Step(PadState{});
  EXPECT_TRUE(window.menuOpen);
  EXPECT_EQ(window.keys, (std::vector<uint32_t>{kVkDown, kVkReturn}));
  // The menu took the press of Down, but its release still goes to the game. A leaves no entry at
  // all.
  EXPECT_EQ(events.log, (Log{"up " + std::to_string(kVkDown)})) << "the game sees no press";
}

TEST_F(Mapper, AGonePadReleasesWhatItHeld) {
  window.MovePointer(5, 5);
  PadState p = Pressed(PadState::kA);
  p.rightTrigger = 32767;
  Step(p);
  // No new state is passed: the mapper releases from what it remembers as held, the click at the
  // pointer first and then Ctrl.
  mapper.Release(events, window);
  EXPECT_EQ(events.log, (Log{"press 4 5,5", "down " + kCtrl, "release 4 5,5", "up " + kCtrl}));
}

}  // namespace

// The player's own mapping, from the engine's settings file.
#include "gamepad/gamepad_config.h"

namespace {

TEST_F(Mapper, AnyControlMayTakeAnyAction) {
  GamepadMapping mapping;
  std::vector<std::string> warnings;
  // Covers a comment line, leading blanks, no blanks around the equals sign, a CRLF ending and a
  // comment after a value.
  ParseGamepadMapping("# swapped\n x = decide\n a = none\nlt=skip\r\nrt = history # the trigger browses back\n",
                      mapping, warnings);
  EXPECT_TRUE(warnings.empty());
  mapper.SetMapping(mapping);
  Step(Pressed(PadState::kA));
  Step(Pressed(PadState::kX));
  PadState p;
  p.leftTrigger = 32767;
  p.rightTrigger = 32767;
  // X is gone from this state, so Enter comes up; the right trigger then gives the notch and the
  // left one Ctrl, logged in that order.
  Step(p);
  Step(PadState{});
  EXPECT_EQ(events.log, (Log{"down " + kEnter, "up " + kEnter, "wheel 120", "down " + kCtrl, "up " + kCtrl}));
}

TEST(GamepadConfig, BadLinesAreSkippedWithAWarningAndTheDefaultsStay) {
  GamepadMapping mapping;
  std::vector<std::string> warnings;
  // An unknown action, an unknown control and a line without an equals sign each give a warning;
  // the blank fourth line gives none, and the fifth still takes effect.
  ParseGamepadMapping("a = jump\nz = decide\nstart\n\nb = menu\n", mapping, warnings);
  ASSERT_EQ(warnings.size(), 3u);
  // rfind with position 0 matches only at the start, so this checks the prefix, including line
  // numbers counted from 1.
  EXPECT_EQ(warnings[0].rfind("line 1: 'a = jump'", 0), 0u);
  EXPECT_EQ(warnings[2].rfind("line 3:", 0), 0u);
  EXPECT_EQ(mapping.action[0], PadAction::Decide) << "a keeps its default";
  EXPECT_EQ(mapping.action[1], PadAction::Menu);
}

TEST(GamepadConfig, TheDescriptionReadsBackAsTheSameMapping) {
  GamepadMapping mapping;
  mapping.action[8] = PadAction::Skip;  // x
  const std::string text = DescribeGamepadMapping(mapping);
  EXPECT_NE(text.find("a = decide\n"), std::string::npos);
  EXPECT_NE(text.find("rt = skip\n"), std::string::npos);
  GamepadMapping back;
  // Set away from the default, so the comparison passes only if the text really sets this control
  // again.
  back.action[0] = PadAction::None;
  std::vector<std::string> warnings;
  ParseGamepadMapping(text, back, warnings);
  EXPECT_TRUE(warnings.empty());
  for (int c = 0; c < PadState::kControlCount; ++c) EXPECT_EQ(back.action[c], mapping.action[c]) << c;
}

TEST(GamepadConfig, TheFileLivesWithTheEnginesOwnSettings) {
  const char* oldHome = std::getenv("HOME");
  // Copied at once, because the setenv calls below may invalidate the pointer getenv returned.
  const std::string home = oldHome ? oldHome : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(GamepadMappingPath(), "/tmp/cfg/tpx/gamepad.conf");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(GamepadMappingPath(), "/home/player/.config/tpx/gamepad.conf");
  setenv("HOME", home.c_str(), 1);
  // A file that does not exist gives the default mapping, in which entry 13, the right trigger,
  // skips.
  const GamepadMapping missing = LoadGamepadMapping("/nonexistent/gamepad.conf");
  EXPECT_EQ(missing.action[13], PadAction::Skip);
}

TEST(GamepadConfig, WrittenInItsFolderAndReadBack) {
  // The process id keeps test runs at the same time out of each other's folder. Saving has to
  // create the folders itself.
  const std::string dir = testing::TempDir() + "tpx_pad_config_" + std::to_string(::getpid());
  const std::string path = dir + "/tpx/gamepad.conf";
  GamepadMapping mapping;
  mapping.action[1] = PadAction::History;  // b
  ASSERT_TRUE(SaveGamepadMapping(path, mapping));
  EXPECT_EQ(LoadGamepadMapping(path).action[1], PadAction::History);
  std::filesystem::remove_all(dir);
}

}  // namespace
