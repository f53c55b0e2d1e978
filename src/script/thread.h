// HThread: one of the eight cooperative script threads — its 256-slot value stack, program
// counter, frame pointer, result register, run and wait bits, and its own counts of the pool
// references it holds. The interpreter that runs it and the thread operations (start, reset)
// are members of HSystem; this header owns the record, the frame header layout and the saved
// form (2845 bytes).
//
// Frame of a script function with A arguments and L locals, from the bottom of the stack:
//   fp - A - 1 ... fp - 2   the arguments, the first deepest
//   fp - 1                  the frame header: byte 0 A, byte 1 L, bytes 2-3 the caller's fp,
//                           bytes 4-7 the return pc
//   fp ... fp + L - 1       the locals, False on entry
//   fp + L ...              expression temporaries
#pragma once

#include <cstdint>

#include "script/value.h"

struct HByteBuffer;
struct HSystem;

inline constexpr int kStackSlots = 256;
inline constexpr int kThreadCount = 8;

struct HThread {
  // `state` bits; the interpreter runs the thread only when state is exactly Running.
  enum : int32_t {
    Running = 1,
    WaitTime = 2,       // waitValue milliseconds (ThreadWait)
    WaitRaise = 4,      // until ThreadRaise(waitValue) (ThreadSleep)
    WaitText = 8,       // until a text styler has printed its text
    WaitDissolve = 16,  // until the screen transition has finished (DissolveWait)
  };

  HSystem* owner = nullptr;
  const uint8_t* code = nullptr;  // the script image; every code position is an offset from it
  HValue stack[kStackSlots];
  int32_t state = 0;
  int32_t waitValue = 0;
  bool yieldNow = false;
  HValue result;
  int32_t pc = 0;
  int32_t sp = 0;
  int32_t fp = 0;
  int16_t textRefs[128] = {};
  int16_t arrayRefs[256] = {};
  // Not saved: bumped by every reset and start, so a system call can tell that it reset or
  // restarted its own thread.
  uint32_t resetCount = 0;
  uint32_t startCount = 0;

  // Frame header fields of slot `slot` (see above).
  static int8_t HeaderArgs(const HValue& h) { return static_cast<int8_t>(h.type); }
  static int8_t HeaderLocals(const HValue& h) { return static_cast<int8_t>(h.aux[0]); }
  static int16_t HeaderFp(const HValue& h) { return static_cast<int16_t>(h.aux[1] | (h.aux[2] << 8)); }
  static int32_t HeaderPc(const HValue& h) { return h.i; }
  static void SetHeaderCaller(HValue& h, int32_t fp, int32_t pc) {
    h.aux[1] = static_cast<uint8_t>(fp);
    h.aux[2] = static_cast<uint8_t>(fp >> 8);
    h.i = pc;
  }
  static void SetHeaderCounts(HValue& h, int8_t args, int8_t locals) {
    h.type = static_cast<HValueType>(static_cast<uint8_t>(args));
    h.aux[0] = static_cast<uint8_t>(locals);
  }

  // Saved form: stack (2048), result (8), state, waitValue (4 each), yieldNow (1), pc, sp, fp
  // (4 each), textRefs (128 x 2), arrayRefs (256 x 2): 2845 bytes.
  static constexpr int kSavedSize = 2845;
  void Save(HByteBuffer& out) const;
  // Raises HException "データが途中で終わっています" when the record is truncated or holds
  // what this machine could never have written (sp or fp outside the stack, pc outside the
  // image, a result that is not a valid value). Stack slots are taken as they are: they
  // include frame headers, which are not values.
  void Restore(HByteBuffer& in, uint32_t imageSize);
};

// HTimer: one of the sixteen script timers.
struct HTimer {
  bool running = false;
  int32_t counted = 0;   // 0 until the first TimerSet (a never-set timer reads as 0)
  int32_t duration = 0;

  static constexpr int kSavedSize = 9;
  void Save(HByteBuffer& out) const;
  void Restore(HByteBuffer& in);
};

inline constexpr int kTimerCount = 16;
