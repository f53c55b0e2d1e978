#include "res/pack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/log.h"
#include "res/cp932.h"
#include "res/exception.h"
#include "res/messages.h"

static_assert(sizeof(HPackEntry) == 12, "entries are read as stored");

namespace {

uint32_t ReadLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool ReadBlock(FileReader& file, HHeapBlock& block, int64_t count) {
  if (count > INT32_MAX) return false;
  block.Resize(int32_t(count));
  return file.Read(block.data, count) == count;
}

// The table must stay inside the archive: names inside the name block and NUL-terminated
// there, data inside the file and addressable by the manager's 32-bit offset and size.
bool EntriesValid(const HHeapBlock& entries, uint32_t count, const HHeapBlock& names, int64_t fileLength) {
  int64_t lastNul = -1;
  for (int64_t i = names.size - 1; i >= 0; --i)
    if (names.data[i] == 0) {
      lastNul = i;
      break;
    }
  const HPackEntry* e = reinterpret_cast<const HPackEntry*>(entries.data);
  for (uint32_t i = 0; i < count; ++i) {
    if (int64_t(e[i].nameOffset) > lastNul) return false;
    if (e[i].offset > uint32_t(INT32_MAX) || e[i].size > uint32_t(INT32_MAX)) return false;
    if (int64_t(e[i].offset) + e[i].size > fileLength) return false;
  }
  return true;
}

}  // namespace

bool HPackFile::Open(const char* path, const char* name) {
  std::unique_ptr<FileReader> file = OpenFileForReading(path);
  if (!file) return false;
  // A damaged header or table is refused like an archive that is not there: nothing past the
  // file's end is read, and nothing of the archive is kept.
  const int64_t length = file->Size();
  uint8_t header[8];
  if (length < 8 || file->Read(header, 8) != 8) return false;
  const uint32_t count = ReadLe32(header), namesSize = ReadLe32(header + 4);
  if (8 + int64_t(count) * 12 + namesSize > length) return false;

  HHeapBlock table, names;
  if (!ReadBlock(*file, table, int64_t(count) * 12) || !ReadBlock(*file, names, namesSize)) return false;
  HPackEntry* e = reinterpret_cast<HPackEntry*>(table.data);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* raw = table.data + size_t(i) * 12;
    e[i] = {ReadLe32(raw), ReadLe32(raw + 4), ReadLe32(raw + 8)};
  }
  if (!EntriesValid(table, count, names, length)) return false;

  entries = std::move(table);
  nameBlock = std::move(names);
  entryCount = count;
  nameBlockSize = namesSize;
  std::snprintf(fileName, sizeof fileName, "%s", name);
  order.Resize(0);
  for (uint32_t i = 1; i < count; ++i) {
    if (CompareTextNoCase(Name(i - 1), Name(i)) > 0) {
      // Written by a tool that sorted otherwise: search a sorted index of our own, so every
      // entry is still found.
      order.Resize(int32_t(count * sizeof(uint32_t)));
      uint32_t* index = reinterpret_cast<uint32_t*>(order.data);
      for (uint32_t k = 0; k < count; ++k) index[k] = k;
      std::stable_sort(index, index + count,
                       [this](uint32_t a, uint32_t b) { return CompareTextNoCase(Name(a), Name(b)) < 0; });
      break;
    }
  }
  return true;
}

int32_t HPackFile::Search(const char* name) const {
  const uint32_t* index = order.size ? reinterpret_cast<const uint32_t*>(order.data) : nullptr;
  int64_t lo = 0, hi = int64_t(entryCount) - 1;
  while (hi >= lo) {
    int64_t mid = (lo + hi) / 2;
    uint32_t i = index ? index[mid] : uint32_t(mid);
    int c = CompareTextNoCase(Name(i), name);
    if (c == 0) return int32_t(i);
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

void HPackManager::SetFolder(const char* folder) {
  size_t n = std::strlen(folder);
  while (n > 1 && folder[n - 1] == '/') --n;
  // The folder comes from the command line, not from game data; one too long for the path
  // buffers cannot be played.
  if (n == 0 || n >= sizeof folder_) RaiseFileException(kMsgFileOpenFailed, folder);
  std::memcpy(folder_, folder, n);
  folder_[n] = 0;
  RegisterGameFolder(folder_);
}

bool HPackManager::Lookup(const char* request) {
  if (frameTimeValid) *frameTimeValid = false;
  emptyEntry_ = false;
  // Without a folder the current one is the game folder, so a request never turns into an
  // absolute path.
  if (!folder_[0]) SetFolder(".");
  // A request must fit the 260-byte name buffers: longer ones name nothing.
  if (!request || std::strlen(request) >= size_t(kPackNameSize)) return false;

  char loose[kPackPathSize];
  std::snprintf(loose, sizeof loose, "%s/%s", folder_, request);
  if (FileExistsForReading(loose)) {
    std::memcpy(path, loose, sizeof path);
    offset = 0;
    size = 0;
    return true;
  }
  return FindInPacks(request);
}

bool HPackManager::FindInPacks(const char* request) {
  // A request without a slash names no archive: only a loose file in the game folder itself
  // can answer it. ("/" never occurs as the second byte of a cp932 character.)
  const char* slash = std::strchr(request, '/');
  if (!slash) return false;
  char fileName[kPackNameSize];
  const size_t folderLength = size_t(slash - request);
  if (folderLength + 4 >= sizeof fileName) return false;
  std::memcpy(fileName, request, folderLength);
  std::memcpy(fileName + folderLength, ".bin", 5);

  HPackFile* pack = nullptr;
  for (int32_t i = 0; i < packCount && !pack; ++i)
    if (CompareTextNoCase(packs[i].fileName, fileName) == 0) pack = &packs[i];
  if (!pack && !(pack = OpenPack(fileName))) return false;

  const int32_t found = pack->Search(slash + 1);
  if (found < 0) return false;
  const HPackEntry& entry = pack->Entry(uint32_t(found));
  std::snprintf(path, sizeof path, "%s/%s", folder_, pack->fileName);
  offset = int32_t(entry.offset);
  size = int32_t(entry.size);
  // A stored size of 0 is an empty entry, not "the whole archive from here on".
  emptyEntry_ = entry.size == 0;
  return true;
}

HPackFile* HPackManager::OpenPack(const char* fileName) {
  if (packCount == kMaxPacks) RaiseFileException(kMsgTooManyPacks, kMaxPacks);
  char archive[kPackPathSize];
  std::snprintf(archive, sizeof archive, "%s/%s", folder_, fileName);
  HPackFile& pack = packs[packCount];
  if (!pack.Open(archive, fileName)) return nullptr;
  ++packCount;
  return &pack;
}

// What a failed request tried, for the player's log: the loose file and the archive.
void HPackManager::DescribeMissing(const char* request) const {
  const std::string text = Cp932ToUtf8Lossy(request ? request : "", "?");
  std::string detail = "request '" + text + "': no file " + Cp932ToUtf8Lossy(folder_, "?") + "/" + text;
  if (const char* slash = request ? std::strchr(request, '/') : nullptr) {
    const std::string archive = std::string(folder_) + "/" + std::string(request, slash) + ".bin";
    const std::string shown = Cp932ToUtf8Lossy(archive, "?");
    detail += FileExistsForReading(archive.c_str()) ? ", no entry '" + Cp932ToUtf8Lossy(slash + 1, "?") + "' in " + shown
                                                     : ", no archive " + shown;
  }
  SetFailureDetail(detail);
}

void HPackManager::Load(const char* request) {
  if (!Lookup(request)) {
    DescribeMissing(request);
    RaiseFileException(kMsgResourceOpenFailed, request ? request : "");
  }
  if (emptyEntry_) {
    loaded.Resize(0);
    return;
  }
  loaded.ReadPackedRange(path, offset, size);
}
