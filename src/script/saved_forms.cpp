// The saved forms of the script machine's state: variables, flags, threads and timers (the
// pools' are in pool.cpp). Each has a writer and a reader; the game save and the system save
// decide where each block goes. Readers refuse, with "データが途中で終わっています", data
// that is truncated or that this machine could never have written.
#include <cstring>

#include "res/exception.h"
#include "res/heap.h"
#include "res/messages.h"
#include "script/system.h"

namespace {

[[noreturn]] void RaiseDamaged() { RaiseException("%s", kMsgDataTruncated); }

void WriteValue(HByteBuffer& out, const HValue& v) {
  uint8_t bytes[8];
  v.ToBytes(bytes);
  out.Write(bytes, 8);
}

HValue ReadValue(HByteBuffer& in) { return HValue::FromBytes(in.Take(8)); }

HValue ReadCheckedValue(HByteBuffer& in, uint32_t imageSize) {
  HValue v = ReadValue(in);
  if (!IsValidSavedValue(v, imageSize)) RaiseDamaged();
  return v;
}

}  // namespace

// ---- one thread, one timer ----

void HThread::Save(HByteBuffer& out) const {
  for (const HValue& v : stack) WriteValue(out, v);
  WriteValue(out, result);
  out.WriteValue<int32_t>(state);
  out.WriteValue<int32_t>(waitValue);
  out.WriteValue<uint8_t>(yieldNow ? 1 : 0);
  out.WriteValue<int32_t>(pc);
  out.WriteValue<int32_t>(sp);
  out.WriteValue<int32_t>(fp);
  out.Write(textRefs, sizeof textRefs);
  out.Write(arrayRefs, sizeof arrayRefs);
}

// Read into a scratch record and checked before anything is replaced.
void HThread::Restore(HByteBuffer& in, uint32_t imageSize) {
  if (in.size - in.position < kSavedSize) RaiseDamaged();
  HThread r;
  for (HValue& v : r.stack) v = ReadValue(in);
  r.result = ReadCheckedValue(in, imageSize);
  r.state = in.ReadValue<int32_t>();
  r.waitValue = in.ReadValue<int32_t>();
  r.yieldNow = in.ReadValue<uint8_t>() != 0;
  r.pc = in.ReadValue<int32_t>();
  r.sp = in.ReadValue<int32_t>();
  r.fp = in.ReadValue<int32_t>();
  in.Read(r.textRefs, sizeof r.textRefs);
  in.Read(r.arrayRefs, sizeof r.arrayRefs);
  // An active thread continues at pc: it must lie inside the image. sp and fp always index
  // the stack.
  bool pcOk = r.state == 0 || (r.pc >= 0 && static_cast<uint32_t>(r.pc) < imageSize);
  if (!pcOk || r.sp < 0 || r.sp > kStackSlots || r.fp < 0 || r.fp > kStackSlots) RaiseDamaged();
  std::memcpy(stack, r.stack, sizeof stack);
  result = r.result;
  state = r.state;
  waitValue = r.waitValue;
  yieldNow = r.yieldNow;
  pc = r.pc;
  sp = r.sp;
  fp = r.fp;
  std::memcpy(textRefs, r.textRefs, sizeof textRefs);
  std::memcpy(arrayRefs, r.arrayRefs, sizeof arrayRefs);
}

void HTimer::Save(HByteBuffer& out) const {
  out.WriteValue<uint8_t>(running ? 1 : 0);
  out.WriteValue<int32_t>(counted);
  out.WriteValue<int32_t>(duration);
}

void HTimer::Restore(HByteBuffer& in) {
  running = in.ReadValue<uint8_t>() != 0;
  counted = in.ReadValue<int32_t>();
  duration = in.ReadValue<int32_t>();
}

// ---- the machine's blocks ----

void HSystem::SaveGameVariables(HByteBuffer& out) const {
  for (int32_t i = 0; i < gameVariableCount; ++i) WriteValue(out, variables[i]);
}

void HSystem::RestoreGameVariables(HByteBuffer& in) {
  if ((in.size - in.position) / 8 < gameVariableCount) RaiseDamaged();
  for (int32_t i = 0; i < gameVariableCount; ++i) variables[i] = ReadCheckedValue(in, image.size);
}

void HSystem::SaveSystemVariables(HByteBuffer& out) const {
  for (int32_t k = 0; k < systemVariableCount; ++k) WriteValue(out, variables[gameVariableCount + k]);
}

void HSystem::RestoreSystemVariables(HByteBuffer& in) {
  if ((in.size - in.position) / 8 < systemVariableCount) RaiseDamaged();
  for (int32_t k = 0; k < systemVariableCount; ++k)
    variables[gameVariableCount + k] = ReadCheckedValue(in, image.size);
}

void HSystem::SaveFlags(HByteBuffer& out) const { out.Write(flags, sizeof flags); }
void HSystem::RestoreFlags(HByteBuffer& in) { in.Read(flags, sizeof flags); }

void HSystem::SaveThreads(HByteBuffer& out) const {
  for (const HThread& t : threads) t.Save(out);
}

void HSystem::RestoreThreads(HByteBuffer& in) {
  if ((in.size - in.position) / HThread::kSavedSize < kThreadCount) RaiseDamaged();
  for (HThread& t : threads) {
    t.Restore(in, image.size);
    t.owner = this;
    t.code = image.Bytes();
  }
}

void HSystem::SaveTimers(HByteBuffer& out) const {
  for (const HTimer& timer : timers) timer.Save(out);
}

void HSystem::RestoreTimers(HByteBuffer& in) {
  if ((in.size - in.position) / HTimer::kSavedSize < kTimerCount) RaiseDamaged();
  for (HTimer& timer : timers) timer.Restore(in);
}
