// The exception family through which every fatal error travels to the program entry.
// An exception is created on the heap, its message formatted into it, and thrown as a
// pointer; only the entry point catches it (`catch (HException* e)`) and deletes it.
// Messages are cp932 bytes (see res/messages.h), at most 127 of them plus the NUL.
#pragma once

struct HException {
  char message[128];
};

struct HAllocException : HException {};
struct HFileException : HException {};

// Format `fmt` (printf rules; the engine's messages use only %d and %s) into the message of a
// new exception of that class, cut to 127 bytes, and throw it.
[[noreturn]] void RaiseException(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseFileException(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseAllocException(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The allocation failure of heap blocks and buffers: "システムメモリが不足しています".
[[noreturn]] void RaiseOutOfMemory();
