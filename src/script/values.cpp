// Value operations with their counting discipline (see value.h), variables and flags.
#include <cstring>

#include "res/exception.h"
#include "res/messages.h"
#include "script/system.h"

namespace {

// Thread counts are signed 16-bit; they saturate instead of wrapping.
inline void Bump(int16_t& c, int delta) {
  // The sum is taken in int, so 32767 + 1 gives 32768 and is clamped to 32767 before the narrowing
  // cast.
  int n = c + delta;
  c = static_cast<int16_t>(n > 32767 ? 32767 : (n < -32768 ? -32768 : n));
}

}  // namespace

// Counts one more reference to a text or array held by thread t. The slot's total and the thread's
// own tally rise together, and ReleaseFor lowers both again; other value types carry no count.
void HSystem::CopyFor(HThread& t, const HValue& v) {
  if (v.type == HValueType::Text) {
    if (v.u < 128 && texts.live[v.u]) {
      texts.ChangeCount(v.u, 1);
      Bump(t.textRefs[v.u], 1);
    }
  } else if (v.type == HValueType::Array) {
    if (v.u < 256 && arrays.live[v.u]) {
      arrays.ChangeCount(v.u, 1);
      Bump(t.arrayRefs[v.u], 1);
    }
  }
}

void HSystem::ReleaseFor(HThread& t, HValue& v) {
  if (v.type == HValueType::Text) {
    // Only the type is overwritten, so v.u still names the slot below. As the value is now False,
    // a second ReleaseFor on it changes no count.
    v.type = HValueType::False;
    if (v.u < 128 && texts.live[v.u]) {
      Bump(t.textRefs[v.u], -1);
      AddTextRef(v.u, -1);
    }
  } else if (v.type == HValueType::Array) {
    v.type = HValueType::False;
    if (v.u < 256 && arrays.live[v.u]) {
      Bump(t.arrayRefs[v.u], -1);
      AddArrayRef(v.u, -1);
    }
  }
}

// Changes the slot's total alone, without any thread's tally, which is why FreeArraySlot can use
// it for references held by array elements. A true result from ChangeCount frees the slot.
void HSystem::AddTextRef(int slot, int delta) {
  if (slot < 0 || slot >= 128 || !texts.live[slot]) return;
  if (texts.ChangeCount(slot, delta)) FreeTextSlot(slot);
}

void HSystem::AddArrayRef(int slot, int delta) {
  if (slot < 0 || slot >= 256 || !arrays.live[slot]) return;
  if (arrays.ChangeCount(slot, delta)) FreeArraySlot(slot);
}

void HSystem::FreeTextSlot(int slot) {
  texts.FreeCharacters(slot);
  texts.ReturnSlot(slot);
}

// The slot stops being live before its elements are let go, so an array that holds itself
// (directly or through others) is freed once, and the recursion is at most 256 deep.
void HSystem::FreeArraySlot(int slot) {
  arrays.live[slot] = false;
  arrays.refCount[slot] = 0;
  HArray& a = arrays.arrays[slot];
  int32_t n = a.count;
  int32_t allocated = 0;
  // The entries are detached first, so the loop walks a block the slot no longer owns while nested
  // frees run. Only the first n entries are released, but the whole allocated size goes to
  // FreeArrayEntries.
  HArrayEntry* entries = a.Detach(&allocated);
  for (int32_t i = 0; i < n; ++i) {
    const HValue& v = entries[i].value;
    if (v.type == HValueType::Text) AddTextRef(static_cast<int>(v.u), -1);
    else if (v.type == HValueType::Array) AddArrayRef(static_cast<int>(v.u), -1);
  }
  FreeArrayEntries(entries, allocated);
  arrays.live[slot] = true;  // ReturnSlot expects a live slot
  arrays.ReturnSlot(slot);
}

int HSystem::AllocateText() {
  int slot = texts.AllocateSlot();
  // NewText indexes with the result untested, so it relies on the exception leaving this function
  // when no slot is free.
  if (slot < 0) RaiseException(kMsgTooManyTexts, 128);
  return slot;
}

int HSystem::AllocateArray() {
  int slot = arrays.AllocateSlot();
  if (slot < 0) RaiseException(kMsgTooManyArrays, 256);
  return slot;
}

HValue HSystem::NewText(const char* characters) {
  int slot = AllocateText();
  // The tally is set to 1, not raised, so a count left from the slot's earlier use cannot carry
  // over.
  Current().textRefs[slot] = 1;
  texts.texts[slot].Set(characters ? characters : "");
  // Measured on the stored text, so a null argument, stored as "", gets length 0.
  texts.lengths[slot] = static_cast<uint32_t>(std::strlen(texts.texts[slot].Text()));
  texts.translated[slot] = false;
  return HValue::Ref(HValueType::Text, static_cast<uint32_t>(slot));
}

HValue HSystem::NewArray() {
  int slot = AllocateArray();
  Current().arrayRefs[slot] = 1;
  return HValue::Ref(HValueType::Array, static_cast<uint32_t>(slot));
}

// A String value is an offset into the image, and an override for that offset wins over the
// image's bytes. Other types, and offsets or slots out of range, give null.
const char* HSystem::AsString(const HValue& v) const {
  if (v.type == HValueType::String) {
    if (const char* replaced = stringOverrides.Find(v.u)) return replaced;
    // The image block ends in a NUL past the file's bytes, so any offset inside the file
    // designates a terminated string.
    return v.u < image.size ? reinterpret_cast<const char*>(image.Bytes() + v.u) : nullptr;
  }
  if (v.type == HValueType::Text) return v.u < 128 ? texts.texts[v.u].Text() : nullptr;
  return nullptr;
}

bool HSystem::IsTranslated(const HValue& v) const {
  if (v.type == HValueType::String) return stringOverrides.Find(v.u) != nullptr;
  // A text's own flag counts only while some override is loaded.
  if (v.type == HValueType::Text) return v.u < 128 && texts.translated[v.u] && !stringOverrides.Empty();
  return false;
}

int32_t HSystem::GetSystemVariable(int k) const {
  if (k < 0 || k >= systemVariableCount) return 0;
  // System variables follow the game's in one array: with 100 game variables, k = 3 reads
  // variables[103].
  const HValue& v = variables[gameVariableCount + k];
  return v.type == HValueType::Int ? v.i : 0;
}

void HSystem::SetSystemVariable(int k, int32_t v) {
  if (k < 0 || k >= systemVariableCount) return;
  variables[gameVariableCount + k] = HValue::Int(v);
}

void HSystem::SetFlag(int n, bool on) {
  // Eight flags share a byte: n = 13 gives byte 1 and bit 5, mask 0x20. The caller must keep n
  // within the flags.
  uint8_t bit = static_cast<uint8_t>(1u << (n & 7));
  if (on) flags[n >> 3] |= bit;
  else flags[n >> 3] &= static_cast<uint8_t>(~bit);
}
