// The demo played in process, headless on the virtual clock, by SDL's virtual joystick (no
// hardware): the engine's own gamepad code reads the pad through SDL's game controller
// support while the test works the pad tick by tick, as a player would. The pad is plugged
// in while the game runs, pulled out and plugged in again.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/entry.h"
#include "gamepad/sdl_gamepad.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_dialogs.h"
#include "platform/headless/virtual_clock.h"
#include "platform/window.h"
#include "stream/message_stream.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStarX = 110, kStarY = 110;
constexpr int kDotX = 707, kDotY = 573, kDotStep = 24;
constexpr uint32_t kDotOn = 0xFFECA0;

// A virtual game controller: every button and axis SDL names, in SDL's order.
class VirtualPad {
 public:
  void Plug() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "TPX test pad";
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index_, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index_);
    ASSERT_NE(joystick_, nullptr) << SDL_GetError();
  }
  void Unplug() {
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    // The device index may have changed with other devices: detach ours by its instance.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
  }
  void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
  void Axis(SDL_GameControllerAxis a, int value) { SDL_JoystickSetVirtualAxis(joystick_, a, int16_t(value)); }
  bool Plugged() const { return joystick_ != nullptr; }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

// Each pass of the main loop: the test's hand on the pad for the coming tick, then the
// engine's gamepad reads it.
struct Hand : InputSource {
  SdlGamepad& gamepad;
  std::function<void(int64_t tick)> act;
  explicit Hand(SdlGamepad& g) : gamepad(g) {}
  void Poll(WindowEvents& events, Window& window, int w, int h, uint32_t now) override {
    act(theApp->ticksRun);
    gamepad.Poll(events, window, w, h, now);
  }
};

// When each message was complete.
struct Completions : MessageListener {
  std::vector<int64_t> ticks;
  void MessageCompleted(int, std::string_view) override { ticks.push_back(theApp->ticksRun); }
};

uint32_t Pixel(int x, int y) { return theApp->backBuffer.Row(y)[x] & 0xFFFFFF; }
int SceneShown() {
  for (int d = 0; d < 4; ++d)
    if (Pixel(kDotX + d * kDotStep, kDotY) == kDotOn) return d;
  return -1;
}

TEST(VirtualPad, PlaysTheDemo) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SdlGamepad gamepad;
  std::string error;
  ASSERT_TRUE(gamepad.Init(error)) << error;
  ASSERT_FALSE(gamepad.Connected());

  const fs::path saves = fs::temp_directory_path() / ("tpx_pad_" + std::to_string(::getpid()));
  HOptions options;
  options.headless = true;
  options.step = 16;
  options.ticks = 240;
  options.gameDir = TPX_BINARY_DIR "/demo/game";
  options.saveDir = saves.string();

  VirtualPad pad;
  Completions done;
  Hand hand(gamepad);
  // What the test saw, tick by tick.
  bool connectedAfterPlug = false, ctrlReleasedOnUnplug = false, reconnected = false;
  int sceneAfterA = -1, sceneAfterSecondA = -1, sceneAfterReplug = -1;
  uint32_t starBefore = 0, starLit = 0;
  int64_t onStar = -1;
  hand.act = [&](int64_t tick) {
    if (tick == 20) pad.Plug();
    if (tick == 22) connectedAfterPlug = gamepad.Connected();
    // A while the first message prints (the pointer is off the game area: Enter).
    if (tick == 25) pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    if (tick == 27) pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    if (tick == 29) {
      sceneAfterA = SceneShown();
      starBefore = Pixel(kStarX, kStarY);
    }
    // The left stick, towards the star until the pointer is over its centre.
    if (tick >= 30 && onStar < 0) {
      int x = -1, y = -1;
      theApp->mainWindow.Target().GetPointer(x, y);
      const int dx = kStarX - x, dy = kStarY - y;
      if (x >= 0 && std::abs(dx) <= 6 && std::abs(dy) <= 6) {
        onStar = tick;
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
      } else {
        // Beyond the dead zone, less the nearer the pointer is (the push counts squared).
        auto push = [](int d) {
          if (std::abs(d) <= 3) return 0;
          return (d < 0 ? -1 : 1) * std::min(12000 + std::abs(d) * 250, 32767);
        };
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, x < 0 ? -32767 : push(dx));
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, y < 0 ? -32767 : push(dy));
      }
    }
    if (onStar >= 0 && tick == onStar + 2) starLit = Pixel(kStarX, kStarY);
    // A over the game area (a click on the star) goes on to scene 2; the trigger held makes
    // its message appear at once.
    if (tick == 120) pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    if (tick == 122) pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    if (tick == 124) {
      sceneAfterSecondA = SceneShown();
      pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    }
    // Pulled out with the trigger held: Ctrl comes up.
    if (tick == 140) pad.Unplug();
    if (tick == 142) ctrlReleasedOnUnplug = !(theApp->input.held & (1u << kInputCtrl)) && !gamepad.Connected();
    if (tick == 150) pad.Plug();
    if (tick == 152) reconnected = gamepad.Connected();
    if (tick == 160) pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    if (tick == 162) pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    if (tick == 164) sceneAfterReplug = SceneShown();
  };

  std::deque<std::string> answers;
  HeadlessDialogs dialogs(answers);
  VirtualClock clock;
  HeadlessAudio audio;
  HPlatform platform;
  platform.dialogs = &dialogs;
  platform.clock = &clock;
  platform.virtualClock = &clock;
  platform.audio = &audio;
  platform.inputSource = &hand;
  platform.messageListeners.push_back(&done);
  EXPECT_EQ(RunEngine(options, platform), 0);
  if (pad.Plugged()) pad.Unplug();
  fs::remove_all(saves);

  EXPECT_TRUE(connectedAfterPlug) << "plugged in while the game runs";
  // The first message would be out by itself in tick 41: A finished it at once.
  ASSERT_GE(done.ticks.size(), 2u);
  EXPECT_LE(done.ticks[0], 27);
  EXPECT_EQ(sceneAfterA, 1);
  ASSERT_GE(onStar, 30) << "the stick brought the pointer to the star";
  EXPECT_LT(onStar, 90);
  EXPECT_NE(starLit, starBefore) << "the star lights up under the pointer";
  EXPECT_LT(starLit >> 16 & 0xFF, (starBefore >> 16 & 0xFF) * 6 / 10) << "tinted: much less red";
  EXPECT_EQ(sceneAfterSecondA, 2);
  // Scene 2's message (about 30 characters of 30 ms) appears in the tick the trigger goes down.
  ASSERT_GE(done.ticks.size(), 3u);
  EXPECT_LE(done.ticks[2], 126);
  EXPECT_TRUE(ctrlReleasedOnUnplug);
  EXPECT_TRUE(reconnected);
  EXPECT_EQ(sceneAfterReplug, 3);
}

}  // namespace
