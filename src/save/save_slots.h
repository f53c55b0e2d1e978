// HSaveSlots: what the application keeps of the 200 save files and of the save/load dialog —
// the folder the saves live in, the three texts and the used mark of every slot (read from
// the files' headers by ListSaveSlots), the dialog's mode and cancel flag, and the page and
// entries the dialog remembers between openings.
//
// Where saves go: the folder given by --save-dir; otherwise the game folder when it is
// writable (saves copied from an old installation keep working there); otherwise
// $XDG_DATA_HOME/tpx/<game folder name> (~/.local/share/tpx/... when XDG_DATA_HOME is unset
// or not absolute), created on demand before the first write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "res/hstring.h"

inline constexpr int kSaveSlotCount = 200;
inline constexpr int kSavePageCount = 8;
inline constexpr int kSaveEntriesPerPage = 25;
// Header fields of a game save: caption, comment, date.
inline constexpr int kSaveCaptionField = 24;
inline constexpr int kSaveCommentField = 16;
inline constexpr int kSaveDateField = 16;
inline constexpr int kSaveHeaderSize = kSaveCaptionField + kSaveCommentField + kSaveDateField;

struct HSaveSlots {
  std::string folder;  // native path, no trailing "/"; empty until ChooseSaveFolder
  bool folderIsGameFolder = true;
  // A refused system save file that could not be moved aside (no free name was left): it stays
  // as it is, and this run does not write the system save over it.
  bool systemSaveHeld = false;
  // What the system save file held when this run last read or wrote it: the digest of its
  // unpacked bytes and the file's size and time then. A shut-down whose state is the same and
  // whose file is untouched does not pack and write the same bytes again.
  struct WrittenSystemSave {
    bool known = false;
    uint64_t digest = 0;
    uintmax_t fileSize = 0;
    int64_t fileTime = 0;
  } writtenSystemSave;

  HString slotTexts[kSaveSlotCount + 1][3];  // index 1-200: "%03d. caption", comment, date
  bool slotUsed[kSaveSlotCount + 1] = {};
  int32_t saveDialogMode = 0;  // 1 load, 0 save
  bool saveDialogCancelled = false;
  int32_t currentSavePage = 0;
  int32_t pageSelection[kSavePageCount] = {};

  // Decides where saves go (see above) and registers that folder for file access. `gameFolder`
  // and `saveDir` are native paths.
  void ChooseSaveFolder(const std::string& gameFolder, const std::string& saveDir);
  // Creates the save folder if it does not exist yet; false when that fails.
  bool MakeFolder() const;
  // "<folder>/save%03d.bin"; slot 0 is the system save file.
  std::string SlotPath(int slot) const;
  std::string SystemSavePath() const { return SlotPath(0); }
  // Replaces the file at `path` (a save of this folder) atomically; false when that fails.
  // A file of exactly that name is written through its native path, which spares the
  // case-insensitive search of the folder on every save; otherwise the search finds a
  // differently cased copy (SAVE001.BIN) or makes the name.
  static bool WriteSaveFile(const std::string& path, const void* data, size_t size);
  // Reads the header of every save file into slotTexts and slotUsed.
  void ListSaveSlots();
};

// The folder saves go to for a game folder that is not writable:
// $XDG_DATA_HOME/tpx/<name> or $HOME/.local/share/tpx/<name>.
std::string FallbackSaveFolder(const std::string& gameFolder);
