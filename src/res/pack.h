// HPackManager: answers resource requests ("folder/name") from loose files in the game folder
// or from the pack archive named folder + ".bin", and loads the answer unpacked.
//
// Archive file (all integers 32-bit little-endian): N, S, N entries of 12 bytes
// {nameOffset, offset, size}, the S-byte name block of NUL-terminated cp932 names, then the
// data. The entries are sorted by CompareTextNoCase of their names. An archive is read once,
// on first use, checked against its own length, and kept until the manager is destroyed; the
// file is never kept open.
#pragma once

#include <cstdint>

#include "res/heap.h"

// One entry of an archive's table, in host order.
struct HPackEntry {
  uint32_t nameOffset;  // within the name block
  uint32_t offset;      // of the data, from the start of the archive
  uint32_t size;        // of the data as stored
};

inline constexpr int kPackNameSize = 260;   // archive names and requests: at most 259 bytes
inline constexpr int kPackPathSize = 4096;  // game folder + "/" + request
inline constexpr int kMaxPacks = 16;

struct HPackFile {
  char fileName[kPackNameSize] = {};  // folder name + ".bin", as built from the request
  uint32_t entryCount = 0;
  uint32_t nameBlockSize = 0;
  HHeapBlock entries;    // entryCount HPackEntry records, as stored in the archive
  HHeapBlock nameBlock;  // nameBlockSize bytes, as stored
  // Entry indices in CompareTextNoCase order when the stored table is not in that order
  // (archives written by other tools); empty when the table is sorted.
  HHeapBlock order;

  const HPackEntry& Entry(uint32_t i) const { return reinterpret_cast<const HPackEntry*>(entries.data)[i]; }
  const char* Name(uint32_t i) const { return reinterpret_cast<const char*>(nameBlock.data) + Entry(i).nameOffset; }
  // Reads and checks the tables of the archive at `path`; false (nothing kept) when it cannot
  // be opened or its header or tables are damaged.
  bool Open(const char* path, const char* name);
  // Index of the entry named `name` (CompareTextNoCase), or -1.
  int32_t Search(const char* name) const;
};

struct HPackManager {
  HHeapBlock loaded;  // the data of the last Load, unpacked; the caller takes it and resizes it to 0
  HPackFile packs[kMaxPacks];
  int32_t packCount = 0;
  char path[kPackPathSize] = {};  // last successful Lookup: the loose file or the archive
  int32_t offset = 0;             // ... offset of the data in that file (0 for a loose file)
  int32_t size = 0;               // ... stored size of the data; 0 for a loose file (whole file)
  // Cleared by every Lookup, so the tick that loads data is not measured as game time. The
  // application points it at HApplication::frameTimeValid; null means nothing to clear.
  bool* frameTimeValid = nullptr;

  // The game folder (native path, no trailing "/"); also registered with the file layer as a
  // game folder. Must be set before the first Lookup.
  void SetFolder(const char* folder);
  const char* Folder() const { return folder_; }

  // Resolve a request; when found, set path, offset and size. Raises HFileException
  // "%d個以上のパックファイルを使用しました" when a 17th archive would have to be opened.
  bool Lookup(const char* request);
  // Lookup, then read the data into `loaded`, unpacked. Raises HFileException
  // "%sのオープンに失敗しました" (with the request) when it is not found.
  void Load(const char* request);
  // Records what a failed request tried (the failure detail of platform/log.h).
  void DescribeMissing(const char* request) const;

 private:
  bool FindInPacks(const char* request);
  HPackFile* OpenPack(const char* fileName);
  char folder_[kPackPathSize - kPackNameSize] = {};
  bool emptyEntry_ = false;  // the last Lookup found an archive entry of stored size 0
};
