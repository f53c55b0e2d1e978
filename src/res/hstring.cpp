#include "res/hstring.h"

#include <cstdlib>
#include <cstring>

#include "res/cp932.h"
#include "res/exception.h"
#include "res/heap.h"
#include "res/memory.h"
#include "res/messages.h"

namespace {

// Strings come from the general allocator, counted against the memory budget; past it, or
// when the allocator is exhausted, the game ends like a heap block's allocation failure.
char* AllocateText(size_t bytes) {
  ReserveMemory(bytes);
  char* p = static_cast<char*>(std::malloc(bytes));
  if (!p) {
    ReleaseMemory(bytes);
    RaiseOutOfMemory();
  }
  return p;
}

char* CopyOf(const char* a, size_t la, const char* b, size_t lb) {
  char* p = AllocateText(la + lb + 1);
  std::memcpy(p, a, la);
  std::memcpy(p + la, b, lb);
  p[la + lb] = 0;
  return p;
}

// The saved form's signed 16-bit length counts the NUL, so a saved text holds at most 32766
// bytes. A longer text is cut at the last whole cp932 character within that limit, so that
// the save stays readable and the game goes on (ending the game while saving would lose more
// than the tail of an oversized text).
constexpr size_t kMaxSavedText = 32766;

size_t SavedLength(const char* text, size_t length) {
  if (length <= kMaxSavedText) return length;
  size_t cut = 0;
  while (cut < kMaxSavedText) {
    size_t width = IsCp932LeadByte(uint8_t(text[cut])) ? 2 : 1;
    if (cut + width > kMaxSavedText) break;
    cut += width;
  }
  return cut;
}

}  // namespace

HString& HString::operator=(const HString& other) {
  if (this != &other) Set(other);
  return *this;
}

HString& HString::operator=(HString&& other) noexcept {
  if (this != &other) {
    Release();
    text_ = other.text_;
    other.text_ = SharedEmpty();
  }
  return *this;
}

HString::~HString() { Release(); }

void HString::Release() {
  if (!IsSharedEmpty()) {
    ReleaseMemory(std::strlen(text_) + 1);
    std::free(text_);
  }
  text_ = SharedEmpty();
}

int HString::Length() const { return int(std::strlen(text_)); }

void HString::Set(const char* text) {
  // The copy is made before the old text is released: `text` may point into it.
  char* copy = text ? CopyOf(text, std::strlen(text), "", 0) : nullptr;
  Release();
  if (copy) text_ = copy;
}

void HString::Set(const HString& other) {
  if (&other == this) return;
  if (other.IsSharedEmpty()) {
    Release();
    return;
  }
  Set(other.text_);
}

void HString::Append(const char* text) {
  if (IsSharedEmpty()) {
    Set(text);
    return;
  }
  if (!text) return;
  char* joined = CopyOf(text_, std::strlen(text_), text, std::strlen(text));
  Release();
  text_ = joined;
}

void HString::Adopt(char* text) {
  Release();
  text_ = text;
}

void HString::Append(const HString& other) {
  if (IsSharedEmpty()) {
    if (!other.IsSharedEmpty()) Set(other.text_);
    return;
  }
  Append(other.text_);
}

void HString::WriteString(HByteBuffer& buffer) const {
  if (IsSharedEmpty()) {
    buffer.WriteValue<int16_t>(0);
    return;
  }
  size_t length = SavedLength(text_, std::strlen(text_));
  buffer.WriteValue<int16_t>(int16_t(length + 1));
  buffer.Write(text_, int32_t(length));
  buffer.WriteValue<uint8_t>(0);
}

void HString::ReadString(HByteBuffer& buffer) {
  int16_t length = buffer.ReadValue<int16_t>();
  if (length == 0) {
    Release();
    return;
  }
  // A negative length can only come from damaged data.
  if (length < 0) RaiseException("%s", kMsgDataTruncated);
  const char* bytes = reinterpret_cast<const char*>(buffer.Take(length));
  // The text ends at its NUL, or at the end of the field if damaged data has none.
  size_t textLength = strnlen(bytes, size_t(length));
  char* copy = CopyOf(bytes, textLength, "", 0);
  Release();
  text_ = copy;
}
