// HValue: the tagged 8-byte script value, and the type tags. Owns the value layout only; the
// operations that follow the counting rules (Copy, Release, NewText, NewArray, AsString,
// IsIntIn) are members of HSystem (system.h), because they act on the pools and on the
// per-thread counts of the running thread; the pools themselves are in pool.h.
//
// Layout (the same in memory, on the thread stacks, in variables, array entries and saves):
//
//   byte 0      type     HValueType (below)
//   bytes 1-3   aux      no meaning in an ordinary value; carried along when values are copied
//   bytes 4-7   payload  by type: Int a signed 32-bit integer, Float an IEEE single, String
//                        an offset into the script image of a NUL-terminated cp932 string,
//                        Text a slot 0-127 of the text pool, Array a slot 0-255 of the array
//                        pool; False and True carry none
//
// A frame header slot (see thread.h) uses the same 8 bytes as a record: byte 0 the argument
// count A, byte 1 the local count L, bytes 2-3 the caller's fp, bytes 4-7 the return pc.
//
// Counting rules, in one place:
//   - a value duplicated into a new place (pushed from a variable, a local or an array
//     element, duplicated on the stack) is Copied: the slot's pool count + 1 and the running
//     thread's count for the slot + 1;
//   - a value dropped (popped and discarded, overwritten, consumed by an operator, the result
//     register overwritten) is Released: the thread's count - 1, the pool count - 1 (the slot
//     freed when it reaches 0), and the value becomes False;
//   - a value moved (popped into a variable or an entry, returned, taken from the result
//     register) changes no count; it stays counted to the thread that made or copied it;
//   - a new text or array is counted to the thread that made it, with count 1;
//   - freeing an array lets go of its elements through the pool counts only;
//   - resetting a thread gives each of its non-zero counts back to the pools.
//
// A value that did not come from the machine's own operations (a frame header read as a
// value, damaged code) may carry a type byte above 6 or a slot number out of range: every
// operation treats such a value as one that no table handles, and never indexes a pool with
// an out-of-range slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

enum class HValueType : uint8_t {
  False = 0,
  True = 1,
  Int = 2,
  Float = 3,
  String = 4,  // constant in the script image, never counted
  Text = 5,    // counted reference into the text pool
  Array = 6,   // counted reference into the array pool
};

inline constexpr int kValueTypeCount = 7;

struct HValue {
  HValueType type = HValueType::False;
  uint8_t aux[3] = {0, 0, 0};
  union {
    int32_t i;
    float f;
    uint32_t u;
  };

  HValue() : i(0) {}

  // Every value made whole, in one 8-byte store: the type, zero aux bytes, the payload.
  static HValue Make(HValueType t, uint32_t payload) {
    uint64_t bits = static_cast<uint64_t>(static_cast<uint8_t>(t)) | (static_cast<uint64_t>(payload) << 32);
    HValue v;
    std::memcpy(static_cast<void*>(&v), &bits, 8);
    return v;
  }
  static HValue False() { return Make(HValueType::False, 0); }
  static HValue True() { return Make(HValueType::True, 0); }
  static HValue Int(int32_t x) { return Make(HValueType::Int, static_cast<uint32_t>(x)); }
  static HValue Float(float x) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    return Make(HValueType::Float, u);
  }
  static HValue String(uint32_t offset) { return Make(HValueType::String, offset); }
  static HValue Ref(HValueType t, uint32_t slot) { return Make(t, slot); }

  bool Is(HValueType t) const { return type == t; }
  // Truth for conditional jumps: only False is false.
  bool IsFalse() const { return type == HValueType::False; }
  // The tag used to index the operator tables: 0-6, or 7 for a type byte no table knows.
  unsigned Tag() const { return static_cast<uint8_t>(type) < kValueTypeCount ? static_cast<uint8_t>(type) : 7u; }

  // The 8 bytes exactly as laid out above (little-endian hosts).
  void ToBytes(uint8_t out[8]) const { std::memcpy(out, static_cast<const void*>(this), 8); }
  static HValue FromBytes(const uint8_t in[8]) { HValue v; std::memcpy(static_cast<void*>(&v), in, 8); return v; }
};

static_assert(sizeof(HValue) == 8, "HValue is 8 bytes: type, 3 aux bytes, 32-bit payload");
static_assert(offsetof(HValue, i) == 4, "the payload is bytes 4-7");
