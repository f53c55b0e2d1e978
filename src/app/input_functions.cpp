// The input system functions of HSystem and the tick's input sampling. Every handler checks
// its own arguments and leaves the result False when it produces nothing.
#include "app/application.h"
#include "platform/window.h"

namespace {

constexpr int kPointerAtChoicesSlot = 14;  // 1: the pointer moves to the choices by itself

HValue& Result(HSystem& s) { return s.threads[s.currentThread].result; }

}  // namespace

void HSystem::SampleInput() {
  HApplication& app = *theApp;
  int x = -1, y = -1;
  app.mainWindow.Target().GetPointer(x, y);
  app.input.UpdateInput(x, y, app.clientWidth, app.clientHeight);
}

void HSystem::InputFlash(HValue*) { theApp->input.ClearInput(); }

void HSystem::InputGetCursIn(HValue*) {
  if (theApp->input.cursorInside) Result(*this) = HValue::True();
}

void HSystem::InputGetCursX(HValue*) { Result(*this) = HValue::Int(theApp->input.cursorX); }
void HSystem::InputGetCursY(HValue*) { Result(*this) = HValue::Int(theApp->input.cursorY); }
void HSystem::InputGetDown(HValue*) { Result(*this) = HValue::Int(static_cast<int32_t>(theApp->input.pressed)); }
void HSystem::InputGetUp(HValue*) { Result(*this) = HValue::Int(static_cast<int32_t>(theApp->input.released)); }
void HSystem::InputGetState(HValue*) { Result(*this) = HValue::Int(static_cast<int32_t>(theApp->input.state)); }
void HSystem::InputGetWheel(HValue*) { Result(*this) = HValue::Int(theApp->input.wheel); }

// A new array {0: code, 1: x, 2: y} for the next queued event; False when none waits.
void HSystem::InputGetEvent(HValue*) {
  const InputEvent* e = theApp->input.PopEvent();
  if (!e) return;
  HValue array = NewArray();  // raises when all 256 arrays are in use
  HArray& a = arrays.arrays[array.u];
  a.FindOrInsert(0)->value = HValue::Int(e->code);
  a.FindOrInsert(1)->value = HValue::Int(e->x);
  a.FindOrInsert(2)->value = HValue::Int(e->y);
  Result(*this) = array;
}

// InputSetClick is imported with no argument, so the call pushes nothing and the place of a
// first argument is the stack slot just above the caller's top: the value the thread popped
// last. That is how a script chooses the mode: it stores the mode just before the call,
//     mode = 1; InputSetClick();      // queue clicks when the button goes down
//     mode = 0; InputSetClick();      // queue them when it comes up (the start-up mode)
// The store pops the integer and leaves it in that slot, and the call finds it there. Any
// other value there (a call with nothing stored before it) leaves the mode alone. The slot
// is read only while it lies inside the stack.
void HSystem::InputSetClick(HValue* args) {
  const HThread& t = threads[currentThread];
  if (args < t.stack || args >= t.stack + kStackSlots) return;
  if (IsIntIn(args[0], 0, 1)) theApp->input.queueOnPress = args[0].i;
}

// Any value but False masks Ctrl; False unmasks it.
void HSystem::ControlMask(HValue* args) { theApp->input.ctrlEnabled = args[0].IsFalse(); }

void HSystem::ControlPulse(HValue*) { motionSkipOnce = true; }

void HSystem::CursorMove(HValue* args) {
  const bool allowed = ConfigSlotInt(kPointerAtChoicesSlot, 0) == 1 || !args[2].IsFalse();
  if (!allowed || !args[0].Is(HValueType::Int) || !args[1].Is(HValueType::Int)) return;
  theApp->mainWindow.Target().MovePointer(args[0].i, args[1].i);
}
