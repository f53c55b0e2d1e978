// What the engine core knows of self-voicing: whether it is on, and the toggle the player's
// key (V) and the menu command use. The implementation (src/speech, on libespeak-ng) is made
// by the entry point; the core holds only this interface.
#pragma once

struct SpeechControl {
  virtual ~SpeechControl() = default;
  virtual void Toggle() = 0;
  virtual bool IsOn() const = 0;
  // The sound device is going: whatever is being read is dropped (it lives on the device).
  virtual void ReleaseSound() = 0;
};

// The key that toggles self-voicing: V. Letters are no input code of the game (it reads only
// Shift, Ctrl, the buttons, Escape, Enter, Space, the arrows and F1-F12), so a game never
// sees it and never needs it.
inline constexpr unsigned kSpeechToggleKey = 'V';
