// HInput: the keyboard and mouse state that scripts read. The window feeds it between ticks
// (KeyDown, KeyUp, ButtonDown, ButtonUp, the wheel total); the tick samples it once at its
// start (UpdateInput) into the masks `state`, `pressed` and `released`; click and key events
// wait in a 64-slot ring. Owns the input codes 0–24 and the saved form (the Ctrl mask).
#pragma once

#include <cstdint>
#include <mutex>

struct HByteBuffer;

// Input codes; masks hold bit (1 << code).
enum InputCode : uint8_t {
  kInputShift = 0,
  kInputCtrl = 1,
  kInputDecide = 2,   // derived: left button or Enter held
  kInputCancel = 3,   // derived: right button or Escape held
  kInputLeft = 4,
  kInputRight = 5,
  kInputEscape = 6,
  kInputEnter = 7,
  kInputSpace = 8,
  kInputUp = 9,
  kInputDown = 10,
  kInputArrowLeft = 11,
  kInputArrowRight = 12,
  kInputF1 = 13,      // F1 … F12 are 13 … 24
  kInputNoCode = 0xFF,
};

// Virtual-key codes of the keys the engine knows (the values of the original platform).
enum VirtualKey : uint32_t {
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,     // Alt
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkF1 = 0x70,       // VK_F1 … VK_F12 are 0x70 … 0x7B
  kVkF10 = 0x79,
};

// Bit 30 of the key data: the key was already down (an auto-repeat).
constexpr uint32_t kKeyRepeatBit = 1u << 30;

struct InputEvent {
  uint8_t code = 0;
  int16_t x = 0;
  int16_t y = 0;
};

struct HInput {
  static constexpr int kQueueSize = 64;

  uint8_t keyMap[256] = {};
  InputEvent queue[kQueueSize] = {};
  // Held while an event is pushed and while the state is cleared; never with another lock.
  std::mutex queueMutex;
  int8_t writeIndex = 0;
  int8_t readIndex = 0;
  uint32_t held = 0;
  uint32_t previousState = 0;
  uint32_t state = 0;
  uint32_t pressed = 0;
  uint32_t released = 0;
  InputEvent lastEvent;
  int32_t queueOnPress = 0;
  bool cursorInside = false;
  int16_t cursorX = 0;
  int16_t cursorY = 0;
  int32_t wheel = 0;
  bool ctrlEnabled = true;
  bool altHeld = false;  // Alt is down: keys pressed now are system keys

  HInput() { InitInput(); }
  HInput(const HInput&) = delete;
  HInput& operator=(const HInput&) = delete;

  void InitInput();
  // The input code of a virtual key, kInputNoCode for keys the engine does not know.
  uint8_t CodeOf(uint32_t virtualKey) const;
  void ClearInput();
  void PushEvent(uint8_t code, int16_t x, int16_t y);
  // The next event (also copied into lastEvent), or null when the queue is empty.
  const InputEvent* PopEvent();
  // System keys (F10, and any key pressed while Alt is down) never reach the game, whichever
  // backend delivers them.
  void KeyDown(uint32_t virtualKey, uint32_t keyData);
  void KeyUp(uint32_t virtualKey);
  void ButtonDown(uint8_t code, int x, int y);
  void ButtonUp(uint8_t code, int x, int y);
  // Adds to the wheel total, which saturates at the int32 limits instead of wrapping.
  void AddWheel(int delta);
  // The per-tick sampling; pointerX, pointerY: the pointer in client pixels now.
  void UpdateInput(int pointerX, int pointerY, int clientWidth, int clientHeight);
  // Ctrl held and not masked: the tick hands the motions a negated step.
  bool SkipHeld() const { return (state & (1u << kInputCtrl)) != 0; }

  // Saved form: one byte, ctrlEnabled.
  void Save(HByteBuffer& out) const;
  void Restore(HByteBuffer& in);
};
