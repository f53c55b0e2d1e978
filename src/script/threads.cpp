// The eight script threads (start, reset, run), the thread and timer system functions.
#include <cstdint>

#include "app/application.h"
#include "platform/log.h"
#include "script/line_table.h"
#include "script/stop_request.h"
#include "script/system.h"

void HSystem::InitThread(HThread& t) {
  t.owner = this;
  t.code = image.Bytes();
  t.state = 0;
  t.result = HValue();
  for (int16_t& c : t.textRefs) c = 0;
  for (int16_t& c : t.arrayRefs) c = 0;
}

void HSystem::ResetThread(HThread& t) {
  if (t.state == 0) return;
  t.state = 0;
  t.yieldNow = true;
  ++t.resetCount;
  for (int i = 0; i < 128; ++i) {
    if (int c = t.textRefs[i]) {
      t.textRefs[i] = 0;
      AddTextRef(i, -c);
    }
  }
  for (int i = 0; i < 256; ++i) {
    if (int c = t.arrayRefs[i]) {
      t.arrayRefs[i] = 0;
      AddArrayRef(i, -c);
    }
  }
}

bool HSystem::StartThread(HThread& t, uint32_t label) {
  if (!IsEnterAt(label)) return false;
  ResetThread(t);
  ++t.startCount;
  t.state = HThread::Running;
  t.pc = static_cast<int32_t>(label);
  t.sp = 0;
  int8_t args = static_cast<int8_t>(image.Bytes()[label + 1]);
  for (int i = 0; i < args; ++i) t.stack[t.sp++] = HValue();
  return true;
}

// The debug trace of a yield: where the thread stopped for this tick, with its source place
// when the image has a line table (pc - 1 lies inside the instruction that yielded).
static void TraceYield(int number, const HThread& t) {
  if (t.state == 0) {
    Log(LogLevel::Debug, "thread %d ended", number);
    return;
  }
  const std::string place = t.pc > 4 ? DescribeSourcePlace(ScriptLineTable(), static_cast<uint32_t>(t.pc - 1)) : "";
  Log(LogLevel::Debug, "thread %d yields at offset %d%s%s", number, t.pc, place.empty() ? "" : ", ", place.c_str());
}

void HSystem::RunThread(int number, int64_t budget) {
  // A stop request ends the game after the running thread has yielded: no thread runs again.
  if (StopRequested()) return;
  currentThread = number;
  HThread& t = threads[number];
  if (t.state & HThread::WaitTime) {
    // In 64 bits: a wait restored from saved data may lie anywhere in the 32-bit range.
    int64_t left = static_cast<int64_t>(t.waitValue) - theApp->elapsed;
    t.waitValue = left < INT32_MIN ? INT32_MIN : static_cast<int32_t>(left);
    if (left <= 0) t.state &= ~HThread::WaitTime;
  }
  if ((t.state & HThread::WaitDissolve) && !DissolveInProgress()) t.state &= ~HThread::WaitDissolve;
  if (t.state == HThread::Running) {
    t.yieldNow = false;
    runningThread = number;
    systemCallAt = -1;  // never one left over from an error some caller caught and went on after
    Execute(t, budget);
    runningThread = -1;
    if (LogEnabled(LogLevel::Debug)) TraceYield(number, t);
  }
}

// ---- thread functions ----

// A label that holds no frame entry inside the image is out of range: nothing is reset or
// started (running it would execute whatever bytes lie there).
void HSystem::ThreadStart(HValue* args) {
  if (!IsIntIn(args[0], 0, kThreadCount - 1) || args[1].type != HValueType::Int) return;
  uint32_t label = args[1].u;
  if (!IsEnterAt(label)) return;
  int number = args[0].i;
  if (number == 0)
    for (HThread& t : threads) ResetThread(t);
  StartThread(threads[number], label);
}

void HSystem::ThreadExit(HValue* args) {
  int number;
  if (args[0].type == HValueType::False) number = currentThread;
  else if (IsIntIn(args[0], 0, kThreadCount - 1)) number = args[0].i;
  else return;
  if (number == 0) {
    for (HThread& t : threads) ResetThread(t);
    quitRequested = true;
  } else {
    ResetThread(threads[number]);
  }
}

void HSystem::ThreadNext(HValue*) { Current().yieldNow = true; }

void HSystem::ThreadRaise(HValue* args) {
  if (args[0].type != HValueType::Int) return;
  for (HThread& t : threads)
    if ((t.state & HThread::WaitRaise) && t.waitValue == args[0].i) t.state &= ~HThread::WaitRaise;
}

void HSystem::ThreadSleep(HValue* args) {
  if (args[0].type != HValueType::Int) return;
  HThread& t = Current();
  t.state |= HThread::WaitRaise;
  t.waitValue = args[0].i;
  t.yieldNow = true;
}

void HSystem::ThreadWait(HValue* args) {
  if (args[0].type != HValueType::Int || args[0].i <= 0) return;
  HThread& t = Current();
  t.state |= HThread::WaitTime;
  t.waitValue = args[0].i;
  t.yieldNow = true;
}

// ---- timers ----

void HSystem::TimerSet(HValue* args) {
  if (!IsIntIn(args[0], 0, kTimerCount - 1) || !IsIntIn(args[1], 1, 100000)) return;
  HTimer& timer = timers[args[0].i];
  timer.running = true;
  timer.counted = 0;
  timer.duration = args[1].i;
}

// A timer never set reads 0 (it is constructed with counted and duration 0); a scaled read
// of a zero duration gives 0 instead of dividing by zero.
void HSystem::TimerGet(HValue* args) {
  if (!IsIntIn(args[0], 0, kTimerCount - 1)) return;
  const HTimer& timer = timers[args[0].i];
  int32_t value = timer.counted;
  if (IsIntIn(args[1], 1, 10000))
    value = timer.duration == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(timer.counted) * args[1].i / timer.duration);
  Current().result = HValue::Int(value);
}

void HSystem::AdvanceTimers(int32_t step) {
  for (HTimer& timer : timers) {
    if (!timer.running) continue;
    int64_t counted = static_cast<int64_t>(timer.counted) + step;
    timer.counted = counted > INT32_MAX ? INT32_MAX : static_cast<int32_t>(counted);
    if (counted > timer.duration) {
      timer.counted = timer.duration;
      timer.running = false;
    }
  }
}
