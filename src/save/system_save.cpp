// The system save file "save000.bin": what belongs to the player rather than to one play —
// whether the configuration defaults were applied, the system variables, the full-screen
// choice, the read marks of the message texts, the 2048 flags and the character records.
// One hzc1 block (level 9) whose unpacked data is, little-endian:
//   int32 configurationSet | M system variables, 8 bytes each | uint8 startFullScreen |
//   524288 bytes of read marks | 256 bytes of flags | 32 character records of 4 bytes
// 524677 + 8 × M bytes in all.
//
// A file that does not unpack (a damaged stream), does not unpack to exactly that length, or
// whose fields this machine could never have written, is not read: one information box tells
// the player (its line on standard error carries the reason), the game starts as on a first
// run, and the file is kept beside it as "save000.bin.bad" ("save000.bin.bad.1", ... when that
// name is taken), so neither these bytes nor those of an earlier refusal are lost.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "app/application.h"
#include "platform/dialogs.h"
#include "platform/file.h"
#include "platform/log.h"
#include "res/exception.h"
#include "res/heap.h"
#include "res/messages.h"
#include "save/save_messages.h"
#include "save/system_save.h"

namespace {

constexpr int32_t kSystemSaveFixedSize = 4 + 1 + kReadTextBytes + kFlagCount / 8 + HCharacterTable::kSavedSize;
static_assert(kSystemSaveFixedSize == 524677);

// The fields read and checked before any of them is applied.
struct HSystemSaveStaging {
  bool configurationSet = false;
  std::unique_ptr<HValue[]> systemVariables;
  bool startFullScreen = false;
  uint8_t readText[kReadTextBytes];
  uint8_t flags[kFlagCount / 8];
  HCharacterTable characters;  // only the settings records are read into it
};

void Report(const char* what, const std::string& path) {
  std::fprintf(stderr, "tpx: %s: %s\n", path.c_str(), what);
}

// How many numbered names are tried after "<path>.bad" before a refused file is given up.
constexpr int kKeptNameTries = 1000;

// "<path>.bad", else "<path>.bad.1", "<path>.bad.2", ...: the first name nothing in the
// folder holds (a link or a folder counts as taken). Empty when all are taken.
std::string FreeKeptName(const std::string& path) {
  for (int n = 0; n < kKeptNameTries; ++n) {
    // Appended piece by piece: "." + a temporary trips a false -Wrestrict of GCC 12 at -O3.
    std::string name = path + ".bad";
    if (n) {
      name += '.';
      name += std::to_string(n);
    }
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(name, ec);
    if (status.type() == std::filesystem::file_type::not_found) return name;
  }
  return std::string();
}

// Moves the refused file aside under a free name, so the next start is a first run and the
// player keeps the file; where it cannot be moved (its name on disk differs in case, say) the
// bytes read from it are written there instead. The name it was kept as, or empty.
std::string KeepRefusedFile(const std::string& path, const HHeapBlock& raw) {
  const std::string kept = FreeKeptName(path);
  if (kept.empty()) return kept;
  std::error_code ec;
  std::filesystem::rename(path, kept, ec);
  if (!ec) return kept;
  if (raw.size > 0 && WriteNativeFileAtomically(kept.c_str(), raw.data, size_t(raw.size))) return kept;
  return std::string();
}

// One information box in the engine's language: what happened and the name the file was kept
// as. The reason, for whoever reads standard error, goes with the box's own line there.
void TellRefused(HApplication& app, const std::string& path, const char* reason, const std::string& kept) {
  SetFailureDetail("the system save file " + path + " " + reason + "; starting as on a first run" +
                   (kept.empty() ? std::string("; no free name to keep it under, so it is left as it is and not "
                                               "written over in this run")
                                 : ", the file is kept as " + kept));
  const std::string text = std::string(kept.empty() ? kSystemSaveRefusedNotKept : kSystemSaveRefusedKept) +
                           Utf8ToCp932Lossy(kept.empty() ? path : kept, "?");
  if (app.dialogs) app.dialogs->ShowInformation(text.c_str(), app.gameTitle.Text(), false);
  else TakeFailureDetail();
}

// A 64-bit digest of the unpacked system save: eight bytes at a time, each multiplied into
// the state and folded, so that every bit of the input reaches every bit of the result.
uint64_t SystemSaveDigest(const uint8_t* data, size_t size) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
  size_t i = 0;
  auto mix = [&](uint64_t word) {
    h ^= word;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  };
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    mix(word);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, data + i, size - i);
  mix(tail);
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}

// The file's size and modification time now; false when it cannot be read.
bool SystemSaveStamp(const std::string& path, uintmax_t& size, int64_t& time) {
  std::error_code ec;
  size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  const auto when = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  time = int64_t(when.time_since_epoch().count());
  return true;
}

void RememberSystemSave(HSaveSlots& slots, const std::string& path, const uint8_t* data, size_t size) {
  HSaveSlots::WrittenSystemSave& w = slots.writtenSystemSave;
  w.known = SystemSaveStamp(path, w.fileSize, w.fileTime);
  w.digest = SystemSaveDigest(data, size);
}

bool SystemSaveUnchanged(const HSaveSlots& slots, const std::string& path, const uint8_t* data, size_t size) {
  const HSaveSlots::WrittenSystemSave& w = slots.writtenSystemSave;
  uintmax_t fileSize = 0;
  int64_t fileTime = 0;
  return w.known && SystemSaveStamp(path, fileSize, fileTime) && fileSize == w.fileSize && fileTime == w.fileTime &&
         SystemSaveDigest(data, size) == w.digest;
}

}  // namespace

int32_t SystemSaveSize(int32_t systemVariableCount) { return kSystemSaveFixedSize + 8 * systemVariableCount; }

void HSystem::ReadSystemSave() {
  HApplication& app = *theApp;
  if (app.saveSlots.folder.empty()) return;  // a machine without a game folder (tests, tools)
  const std::string path = app.saveSlots.SystemSavePath();
  if (!HHeapBlock::FileExists(path.c_str())) return;  // the first run
  HHeapBlock raw;
  auto st = std::make_unique<HSystemSaveStaging>();
  char reason[160] = {};
  try {
    raw.ReadFile(path.c_str());
    HByteBuffer in;
    HHeapBlock copy;
    copy.CopyFrom(raw);
    // A system save of this game has exactly one length: a block claiming more is refused
    // before it is inflated (a small file could otherwise unpack to gigabytes first).
    in.Unpack(copy, SystemSaveSize(systemVariableCount));
    in.position = 0;
    if (in.size != SystemSaveSize(systemVariableCount)) {
      std::snprintf(reason, sizeof reason, "unpacks to %d bytes, not the %d this game's system save holds", in.size,
                    SystemSaveSize(systemVariableCount));
    } else {
      st->configurationSet = in.ReadValue<int32_t>() != 0;
      st->systemVariables = std::make_unique<HValue[]>(size_t(systemVariableCount > 0 ? systemVariableCount : 1));
      for (int32_t k = 0; k < systemVariableCount && !reason[0]; ++k) {
        st->systemVariables[k] = HValue::FromBytes(in.Take(8));
        if (!IsValidSavedValue(st->systemVariables[k], image.size))
          std::snprintf(reason, sizeof reason, "system variable %d holds no value of this game", k);
      }
      st->startFullScreen = in.ReadValue<uint8_t>() != 0;
      in.Read(st->readText, sizeof st->readText);
      in.Read(st->flags, sizeof st->flags);
      st->characters.Restore(in);
      if (!reason[0]) RememberSystemSave(app.saveSlots, path, in.data, size_t(in.size));
    }
  } catch (HException* e) {
    std::string message = Cp932ToUtf8Lossy(e->message, "?");
    std::snprintf(reason, sizeof reason, "cannot be read (%s)", message.c_str());
    delete e;
  } catch (const std::bad_alloc&) {
    std::snprintf(reason, sizeof reason, "cannot be read (out of memory)");
  }
  if (reason[0]) {
    const std::string kept = KeepRefusedFile(path, raw);
    app.saveSlots.systemSaveHeld = kept.empty();
    TellRefused(app, path, reason, kept);
    return;
  }
  configurationSet = st->configurationSet;
  for (int32_t k = 0; k < systemVariableCount; ++k) variables[gameVariableCount + k] = st->systemVariables[k];
  app.startFullScreen = st->startFullScreen;
  std::memcpy(readText, st->readText, sizeof readText);
  std::memcpy(flags, st->flags, sizeof flags);
  app.characters.ApplySettings(st->characters);
}

// Written at every normal end and after a save from the dialog. A write that fails leaves the
// old file as it was; it is reported (standard error and an error box) and the game, or the
// shut-down, goes on.
void HSystem::WriteSystemSave() {
  HApplication& app = *theApp;
  if (app.saveSlots.folder.empty() || !variables) return;
  const std::string path = app.saveSlots.SystemSavePath();
  if (app.saveSlots.systemSaveHeld) {
    Report("the refused system save file is left as it was; this run's settings are not written", path);
    return;
  }
  bool ok = false;
  try {
    HByteBuffer& out = saveBuffer;
    out.position = 0;
    // One allocation for the whole half megabyte, not one per growth step.
    if (out.size < SystemSaveSize(systemVariableCount)) out.Resize(SystemSaveSize(systemVariableCount));
    out.WriteValue<int32_t>(configurationSet ? 1 : 0);
    SaveSystemVariables(out);
    out.WriteValue<uint8_t>(app.startFullScreen ? 1 : 0);
    out.Write(readText, sizeof readText);
    SaveFlags(out);
    app.characters.Save(out);
    out.Resize(out.position);
    if (SystemSaveUnchanged(app.saveSlots, path, out.data, size_t(out.size))) return;
    HHeapBlock packed;
    out.PackTo(packed, nullptr, 0);
    ok = app.saveSlots.MakeFolder() && HSaveSlots::WriteSaveFile(path, packed.data, size_t(packed.size));
    if (ok) RememberSystemSave(app.saveSlots, path, out.data, size_t(out.size));
  } catch (HException* e) {
    delete e;
  } catch (const std::bad_alloc&) {
  }
  if (ok) return;
  Report("the system save file could not be written; the old one is kept", path);
  char text[128];
  std::snprintf(text, sizeof text, kMsgFileCreateFailed, path.c_str());
  if (app.dialogs) app.dialogs->ShowError(text, app.gameTitle.Text());
}
