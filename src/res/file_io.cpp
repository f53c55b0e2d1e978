// HHeapBlock's file operations: whole files and ranges into a block, a block out to a file.
#include <algorithm>
#include <cstring>

#include "platform/file.h"
#include "res/exception.h"
#include "res/heap.h"
#include "res/messages.h"

namespace {

std::unique_ptr<FileReader> OpenOrRaise(const char* path) {
  std::unique_ptr<FileReader> file = OpenFileForReading(path);
  if (!file) RaiseFileException(kMsgFileOpenFailed, path);
  return file;
}

// Fills the block from the file's current position. A short read (the file shrank, or a
// read error) clears the rest, so no caller ever sees leftover heap contents.
void Fill(FileReader& file, HHeapBlock& block) {
  int64_t got = block.size ? file.Read(block.data, block.size) : 0;
  if (got < block.size) std::memset(block.data + got, 0, size_t(block.size - got));
}

}  // namespace

void HHeapBlock::ReadFile(const char* path) { ReadFileRange(path, 0, 0); }

void HHeapBlock::ReadFileRange(const char* path, int32_t offset, int32_t count) {
  std::unique_ptr<FileReader> file = OpenOrRaise(path);
  Resize(0);
  int64_t length = file->Size();
  if (offset < 0) offset = 0;
  // Size 0 means "to the end of the file"; for offset 0 that is the whole file. A range
  // starting beyond the end is empty.
  int64_t wanted = count > 0 ? int64_t(count) : std::max<int64_t>(0, length - offset);
  if (wanted > INT32_MAX) RaiseOutOfMemory();
  Resize(int32_t(wanted));
  if (!file->Seek(offset)) {
    if (size) std::memset(data, 0, size_t(size));
    return;
  }
  Fill(*file, *this);
}

void HHeapBlock::WriteFile(const char* path) const {
  if (!WriteFileAtomically(path, data, size_t(size))) RaiseFileException(kMsgFileCreateFailed, path);
}

bool HHeapBlock::FileExists(const char* path) { return FileExistsForReading(path); }

std::unique_ptr<FileReader> HHeapBlock::OpenForReading(const char* path) { return OpenFileForReading(path); }

void HHeapBlock::ReadPacked(const char* path) { ReadPackedRange(path, 0, 0); }

void HHeapBlock::ReadPackedRange(const char* path, int32_t offset, int32_t count) {
  HHeapBlock raw;  // freed on every way out, exceptions included
  raw.ReadFileRange(path, offset, count);
  Unpack(raw);
}
