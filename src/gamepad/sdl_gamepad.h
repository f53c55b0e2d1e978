// SdlGamepad: the gamepads SDL's game controller support knows (its mapping database, and the
// mappings of SDL_GAMECONTROLLERCONFIG, which SDL reads at start), as an InputSource. Pads
// may come and go while the game runs; the first one connected plays, the others wait for it
// to go. Does nothing while no pad is connected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gamepad/gamepad_mapper.h"
#include "platform/input_source.h"

class SdlGamepad : public InputSource {
 public:
  ~SdlGamepad() override;
  // Starts SDL's game controller subsystem; false with a one-line `error`.
  bool Init(std::string& error);
  void Poll(WindowEvents& events, Window& window, int clientWidth, int clientHeight, uint32_t nowMs) override;
  bool Connected() const { return controller_ != nullptr; }
  void SetMapping(const GamepadMapping& mapping) { mapper_.SetMapping(mapping); }

 private:
  void Open(int deviceIndex);
  void CloseIfRemoved(int32_t instanceId, WindowEvents& events, Window& window);
  PadState Read() const;

  bool started_ = false;
  void* controller_ = nullptr;  // SDL_GameController*
  int32_t instance_ = -1;
  uint32_t lastMs_ = 0;
  bool polled_ = false;
  uint32_t lastLookMs_ = 0;  // when SDL last looked for pads plugged in (without a pad)
  GamepadMapper mapper_;
};

// The sound module's gamepads (platform/modules.h): SDL's game controllers started with
// `mapping`; null with a one-line `error` when they cannot start.
std::unique_ptr<InputSource> OpenSdlGamepads(const GamepadMapping& mapping, std::string& error);
