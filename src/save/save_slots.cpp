// HSaveSlots: the save folder, slot file names and the slot texts of the save/load dialog.
#include "save/save_slots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/file.h"
#include "res/heap.h"

namespace {

// Whether a file can be created in `dir`: a probe file is made and removed again. Permission
// bits alone do not say (an administrator writes anywhere, a read-only mount refuses all).
bool IsWritableFolder(const std::string& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string probe = dir + "/.tpx-write-probe-" + std::to_string(std::rand()) + std::to_string(attempt);
    std::FILE* f = std::fopen(probe.c_str(), "wbx");
    if (!f) {
      if (std::filesystem::exists(probe, ec)) continue;
      return false;
    }
    std::fclose(f);
    std::filesystem::remove(probe, ec);
    return true;
  }
  return false;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string FallbackSaveFolder(const std::string& gameFolder) {
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as the desktop convention for data folders has it.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && home[0] ? home : ".") + "/.local/share";
  }
  std::string name = std::filesystem::path(WithoutTrailingSlash(gameFolder)).filename().string();
  if (name.empty() || name == "/" || name == "." || name == "..") name = "game";
  return WithoutTrailingSlash(base) + "/tpx/" + name;
}

void HSaveSlots::ChooseSaveFolder(const std::string& gameFolder, const std::string& saveDir) {
  if (!saveDir.empty()) {
    folder = WithoutTrailingSlash(saveDir);
    folderIsGameFolder = false;
  } else if (IsWritableFolder(gameFolder)) {
    folder = WithoutTrailingSlash(gameFolder);
    folderIsGameFolder = true;
  } else {
    folder = FallbackSaveFolder(gameFolder);
    folderIsGameFolder = false;
  }
  // Slot files are then found ignoring case, like every file of the game folder (a save
  // copied from the original installation may be SAVE001.BIN).
  RegisterGameFolder(folder.c_str());
}

bool HSaveSlots::MakeFolder() const {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

std::string HSaveSlots::SlotPath(int slot) const {
  char name[16];
  std::snprintf(name, sizeof name, "/save%03d.bin", slot);
  return folder + name;
}

bool HSaveSlots::WriteSaveFile(const std::string& path, const void* data, size_t size) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return WriteNativeFileAtomically(path.c_str(), data, size);
  return WriteFileAtomically(path.c_str(), data, size);
}

void HSaveSlots::ListSaveSlots() {
  for (int n = 1; n <= kSaveSlotCount; ++n) {
    std::unique_ptr<FileReader> file = HHeapBlock::OpenForReading(SlotPath(n).c_str());
    if (!file) {
      slotUsed[n] = false;  // the texts of a slot without a file stay as they were
      continue;
    }
    char header[kSaveHeaderSize] = {};
    file->Read(header, kSaveHeaderSize);  // a short file leaves the rest of the fields empty
    char caption[kSaveCaptionField + 1] = {}, comment[kSaveCommentField + 1] = {}, date[kSaveDateField + 1] = {};
    std::memcpy(caption, header, kSaveCaptionField);
    std::memcpy(comment, header + kSaveCaptionField, kSaveCommentField);
    std::memcpy(date, header + kSaveCaptionField + kSaveCommentField, kSaveDateField);
    char first[8 + kSaveCaptionField + 1];
    std::snprintf(first, sizeof first, "%03d. %s", n, caption);
    slotTexts[n][0].Set(first);
    slotTexts[n][1].Set(comment);
    slotTexts[n][2].Set(date);
    slotUsed[n] = true;
  }
}
