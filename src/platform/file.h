// File access for the engine core: open and read, write atomically, test, list a folder;
// and the one cp932 <-> UTF-8 conversion of the project.
// Implemented for POSIX in file_posix.cpp; another system adds its own file_*.cpp.
//
// Paths use "/" separators. Paths inside a registered game folder are game paths: the part
// after the folder is cp932 text from game data, resolved here component by component
//   - ignoring ASCII case (the first exact match wins, else the first of the names that
//     match ignoring case, in byte order),
//   - converted from cp932 to the file system's UTF-8,
//   - confined to the folder: an absolute part, a ".." component or a name that is not valid
//     cp932 is simply not found (a 0x5C byte inside a double-byte character is part of the
//     character; a single-byte "\" separates components like "/"),
//   - resolved beneath the folder: symbolic links that stay inside it are followed, a link
//     that leads out of it (absolute, or ".." past the folder) is not found, with one warning
//     line on standard error naming it; the folder itself may be a link,
//   - in time linear in the request's length (each folder is listed once for each component;
//     a game part longer than 259 bytes is not found).
// Only regular files are opened for reading, without blocking: a FIFO or a device is not found.
// Any other path (tools, tests, the folder itself) is a native path used as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An open file, read sequentially or at chosen offsets; closed when destroyed.
struct FileReader {
  virtual ~FileReader() = default;
  virtual int64_t Size() = 0;
  virtual bool Seek(int64_t offset) = 0;
  // Reads up to `count` bytes; returns how many were read (fewer only at the end of the file
  // or on a read error).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
};

// Make `folder` (a native path without trailing "/") a game folder: paths that begin with
// folder + "/" are game paths from then on. Several folders may be registered (the game
// folder, the save folder); registering one twice does nothing.
void RegisterGameFolder(const char* folder);
// Forget every registered folder (tests).
void ClearGameFolders();
// Tests: walk game paths component by component even where the kernel can confine the walk.
void UseManualBeneathWalk(bool manual);

// Null when the file cannot be opened for reading (or is not a regular file).
std::unique_ptr<FileReader> OpenFileForReading(const char* path);
bool FileExistsForReading(const char* path);
// Writes the bytes to a temporary file in the file's folder and renames it over `path`, so
// the old file or the new one survives a crash, never a torn one. False on any failure.
// The temporary is named ".PREFIX.HASH.PID-N.tpx-tmp" (short for any output name); one left
// by a writer of the same output whose process is gone is removed first.
bool WriteFileAtomically(const char* path, const void* data, size_t size);
// The same for a native path used as given even inside a game folder: a file named on the
// command line or by a tool is UTF-8, not game data.
bool WriteNativeFileAtomically(const char* path, const void* data, size_t size);
// Names of the entries of a folder (not "." or ".."), in the file system's order; for a
// folder inside a game folder the names are converted to cp932 and names cp932 cannot hold
// are left out. False if the folder cannot be read.
bool ListFolder(const char* path, std::vector<std::string>& names);

// cp932 <-> UTF-8 (false when the text is not valid in the source encoding or cannot be held
// in the target one).
bool Cp932ToUtf8(const std::string& cp932, std::string& utf8);
// Opens the calling thread's converters (both directions) now rather than at their first
// use: opening one loads the system's conversion module, and a load waits for any library
// another thread is loading meanwhile.
void PrepareTextConversions();
bool Utf8ToCp932(const std::string& utf8, std::string& cp932);
// The same for display, never failing: a byte that does not start a convertible character
// becomes `replacement` and conversion goes on with the next byte, so a broken text never
// hides the rest of a message (a stray lead byte does not swallow the character after it).
std::string Cp932ToUtf8Lossy(const std::string& cp932, const char* replacement);
std::string Utf8ToCp932Lossy(const std::string& utf8, const char* replacement);
