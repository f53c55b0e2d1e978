#include "res/exception.h"

#include <cstdarg>
#include <cstdio>

#include "res/messages.h"

namespace {

// vsnprintf stops at the buffer's end: at most 127 bytes of text and the NUL.
template <class T>
[[noreturn]] void Throw(const char* fmt, va_list args) {
  T* e = new T;
  std::vsnprintf(e->message, sizeof e->message, fmt, args);
  throw e;
}

}  // namespace

void RaiseException(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Throw<HException>(fmt, args);
}

void RaiseFileException(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Throw<HFileException>(fmt, args);
}

void RaiseAllocException(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Throw<HAllocException>(fmt, args);
}

void RaiseOutOfMemory() { RaiseAllocException("%s", kMsgOutOfMemory); }
