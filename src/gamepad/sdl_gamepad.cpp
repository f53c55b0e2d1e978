#include "gamepad/sdl_gamepad.h"

#include <SDL.h>

#include "platform/log.h"

namespace {

constexpr uint32_t kLookForPadsMs = 250;

SDL_GameController* Pad(void* p) { return static_cast<SDL_GameController*>(p); }

struct ButtonOf {
  SDL_GameControllerButton sdl;
  uint16_t pad;
};
constexpr ButtonOf kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, PadState::kA},           {SDL_CONTROLLER_BUTTON_B, PadState::kB},
    {SDL_CONTROLLER_BUTTON_BACK, PadState::kBack},     {SDL_CONTROLLER_BUTTON_START, PadState::kStart},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PadState::kUp},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadState::kDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadState::kLeft}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadState::kRight},
    {SDL_CONTROLLER_BUTTON_X, PadState::kX},           {SDL_CONTROLLER_BUTTON_Y, PadState::kY},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadState::kLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadState::kRightShoulder},
};

}  // namespace

SdlGamepad::~SdlGamepad() {
  if (controller_) SDL_GameControllerClose(Pad(controller_));
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool SdlGamepad::Init(std::string& error) {
  // The pad plays the game whether or not SDL has a window of its own in focus (it has none:
  // the window is Qt's).
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    error = SDL_GetError();
    return false;
  }
  started_ = true;
  for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) Open(i);
  return true;
}

void SdlGamepad::Open(int deviceIndex) {
  if (controller_ || !SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
  if (!pad) return;
  controller_ = pad;
  instance_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
  Log(LogLevel::Info, "gamepad connected: %s", SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "?");
}

void SdlGamepad::CloseIfRemoved(int32_t instanceId, WindowEvents& events, Window& window) {
  if (!controller_ || instanceId != instance_) return;
  mapper_.Release(events, window);
  SDL_GameControllerClose(Pad(controller_));
  controller_ = nullptr;
  instance_ = -1;
  Log(LogLevel::Info, "gamepad disconnected");
  // Another pad still connected takes over.
  for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) Open(i);
}

PadState SdlGamepad::Read() const {
  SDL_GameController* pad = Pad(controller_);
  PadState s;
  for (const ButtonOf& b : kButtons)
    if (SDL_GameControllerGetButton(pad, b.sdl)) s.buttons |= b.pad;
  s.leftX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  s.leftY = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
  s.rightX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
  s.rightY = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
  s.leftTrigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  s.rightTrigger = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  return s;
}

void SdlGamepad::Poll(WindowEvents& events, Window& window, int clientWidth, int clientHeight, uint32_t nowMs) {
  if (!started_) return;
  // Without a pad, SDL's look for one plugged in (a walk of its input devices, a good part of
  // a still scene's cost) is made a few times a second, not every tick: a pad appears within a
  // quarter of a second. A pad in use is read, and watched for its removal, every tick. The
  // events of pads SDL is told of directly (virtual ones) are queued at once and seen below.
  if (controller_ || !polled_ || uint32_t(nowMs - lastLookMs_) >= kLookForPadsMs) {
    lastLookMs_ = nowMs;
    SDL_PumpEvents();
  }
  // Only the controller events are taken from SDL's queue; the audio backend shares it.
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED) > 0) {
    if (e.type == SDL_CONTROLLERDEVICEADDED) Open(e.cdevice.which);
    else if (e.type == SDL_CONTROLLERDEVICEREMOVED) CloseIfRemoved(e.cdevice.which, events, window);
  }
  // The state is read directly; the joystick and controller events themselves are dropped
  // so the queue does not fill.
  SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
  const double ms = polled_ ? double(uint32_t(nowMs - lastMs_)) : 0;
  lastMs_ = nowMs;
  polled_ = true;
  if (!controller_) return;
  SDL_GameControllerUpdate();
  mapper_.Update(Read(), ms, events, window, clientWidth, clientHeight);
}

std::unique_ptr<InputSource> OpenSdlGamepads(const GamepadMapping& mapping, std::string& error) {
  auto gamepad = std::make_unique<SdlGamepad>();
  gamepad->SetMapping(mapping);
  if (!gamepad->Init(error)) return nullptr;
  return gamepad;
}
