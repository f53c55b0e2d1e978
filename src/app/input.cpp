// HInput: key map, event ring, per-tick sampling.
#include "app/input.h"

#include <cstdint>
#include <cstring>

#include "res/heap.h"

namespace {

constexpr uint32_t Bit(int code) { return 1u << code; }

}  // namespace

uint8_t HInput::CodeOf(uint32_t virtualKey) const {
  return virtualKey < 256 ? keyMap[virtualKey] : static_cast<uint8_t>(kInputNoCode);
}

void HInput::InitInput() {
  std::memset(keyMap, kInputNoCode, sizeof keyMap);
  keyMap[kVkShift] = kInputShift;
  keyMap[kVkControl] = kInputCtrl;
  keyMap[kVkEscape] = kInputEscape;
  keyMap[kVkReturn] = kInputEnter;
  keyMap[kVkSpace] = kInputSpace;
  keyMap[kVkUp] = kInputUp;
  keyMap[kVkDown] = kInputDown;
  keyMap[kVkLeft] = kInputArrowLeft;
  keyMap[kVkRight] = kInputArrowRight;
  for (int i = 0; i < 12; ++i) keyMap[kVkF1 + i] = static_cast<uint8_t>(kInputF1 + i);
  ctrlEnabled = true;
  queueOnPress = 0;
  wheel = 0;
  ClearInput();
}

void HInput::ClearInput() {
  std::lock_guard lock(queueMutex);
  writeIndex = readIndex = 0;
  held = state = pressed = released = 0;
}

void HInput::PushEvent(uint8_t code, int16_t x, int16_t y) {
  std::lock_guard lock(queueMutex);
  const int next = (writeIndex + 1) % kQueueSize;
  if (next == readIndex) return;  // full: 63 events wait, the newest is dropped
  queue[writeIndex] = InputEvent{code, x, y};
  writeIndex = static_cast<int8_t>(next);
}

const InputEvent* HInput::PopEvent() {
  if (readIndex == writeIndex) return nullptr;
  lastEvent = queue[readIndex];
  readIndex = static_cast<int8_t>((readIndex + 1) % kQueueSize);
  return &lastEvent;
}

void HInput::KeyDown(uint32_t virtualKey, uint32_t keyData) {
  if (virtualKey == kVkMenu) {
    altHeld = true;
    return;
  }
  if (virtualKey == kVkF10 || altHeld) return;
  const uint8_t code = CodeOf(virtualKey);
  if (code == kInputNoCode) return;
  if ((keyData & kKeyRepeatBit) == 0) held |= Bit(code);
  if (code == kInputShift || code == kInputCtrl) return;
  // One event per repeat the platform folded into this message, so a held key queues at the
  // keyboard's repeat rate. Stop early once the ring is full: the rest would be dropped anyway.
  const uint32_t repeats = keyData & 0xFFFF;
  for (uint32_t i = 0; i < repeats; ++i) {
    PushEvent(code, 0, 0);
    if ((writeIndex + 1) % kQueueSize == readIndex) break;
  }
}

void HInput::KeyUp(uint32_t virtualKey) {
  // A key released while Alt is down still lets go of what it held.
  if (virtualKey == kVkMenu) {
    altHeld = false;
    return;
  }
  const uint8_t code = CodeOf(virtualKey);
  if (code != kInputNoCode) held &= ~Bit(code);
}

void HInput::AddWheel(int delta) {
  const int64_t sum = int64_t(wheel) + delta;
  wheel = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
}

void HInput::ButtonDown(uint8_t code, int x, int y) {
  if (code != kInputLeft && code != kInputRight) return;
  held |= Bit(code);
  if (queueOnPress == 1) PushEvent(code, static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void HInput::ButtonUp(uint8_t code, int x, int y) {
  if (code != kInputLeft && code != kInputRight) return;
  held &= ~Bit(code);
  if (queueOnPress == 0) PushEvent(code, static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void HInput::UpdateInput(int pointerX, int pointerY, int clientWidth, int clientHeight) {
  previousState = state;
  state = held;
  if (held & (Bit(kInputLeft) | Bit(kInputEnter))) state |= Bit(kInputDecide);
  if (held & (Bit(kInputRight) | Bit(kInputEscape))) state |= Bit(kInputCancel);
  if (!ctrlEnabled) state &= ~Bit(kInputCtrl);
  pressed = state & ~previousState;
  released = previousState & ~state;
  cursorInside = pointerX >= 0 && pointerX < clientWidth && pointerY >= 0 && pointerY < clientHeight;
  cursorX = static_cast<int16_t>(pointerX);
  cursorY = static_cast<int16_t>(pointerY);
}

void HInput::Save(HByteBuffer& out) const { out.WriteValue<uint8_t>(ctrlEnabled ? 1 : 0); }

// Any non-zero byte unmasks Ctrl, as the engine never writes another value.
void HInput::Restore(HByteBuffer& in) { ctrlEnabled = in.ReadValue<uint8_t>() != 0; }
