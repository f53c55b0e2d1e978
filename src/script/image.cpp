// The script image: finding, reading, parsing and linking it. Every field is checked against
// the file's length before it is used; a header, record or entry point that lies outside the
// file is refused with "スクリプトファイルが壊れています".
#include <algorithm>
#include <cstdint>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "app/application.h"
#include "platform/file.h"
#include "platform/log.h"
#include "res/cp932.h"
#include "res/exception.h"
#include "res/messages.h"
#include "script/fusion.h"
#include "script/line_table.h"
#include "script/opcodes.h"
#include "script/script_messages.h"
#include "script/system.h"

namespace {

[[noreturn]] void RaiseDamaged() { RaiseException("%s", kMsgScriptDamaged); }

// The image with its padding must fit the buffer's signed 32-bit size; a larger file is no
// script image the format can describe.
constexpr int64_t kMaxImageSize = INT32_MAX - HScriptImage::kImagePadding;

}  // namespace

void HScriptImage::Assign(const uint8_t* bytes, uint32_t count) {
  if (int64_t(count) > kMaxImageSize) RaiseDamaged();
  buffer.Resize(static_cast<int32_t>(count) + kImagePadding);
  if (count) std::memcpy(buffer.data, bytes, count);
  // A NUL right after the file ends the last string; then bytes that are no instruction.
  buffer.data[count] = 0;
  std::memset(buffer.data + count + 1, kInvalidOpcodeByte, kImagePadding - 1);
  buffer.position = 0;
  size = count;
  ops.Resize(buffer.size);
  ops.position = 0;
  BuildOpcodeCopy(buffer.data, count, ops.data, static_cast<size_t>(buffer.size));
}

void HScriptImage::Clear() {
  buffer.Resize(0);
  ops.Resize(0);
  size = 0;
}

namespace {

// A bounds-checked reader over the image's bytes.
struct ImageReader {
  const uint8_t* bytes;
  uint32_t size;
  uint32_t pos;

  void Need(uint32_t n) const {
    if (pos > size || size - pos < n) RaiseDamaged();
  }
  uint8_t U8() { Need(1); return bytes[pos++]; }
  int16_t S16() {
    Need(2);
    int16_t v = static_cast<int16_t>(bytes[pos] | (bytes[pos + 1] << 8));
    pos += 2;
    return v;
  }
  uint32_t U32() {
    Need(4);
    uint32_t v = bytes[pos] | (bytes[pos + 1] << 8) | (bytes[pos + 2] << 16) | (static_cast<uint32_t>(bytes[pos + 3]) << 24);
    pos += 4;
    return v;
  }
  // A name or title field of `length` bytes, which must hold its NUL.
  const char* Field(uint32_t length) {
    Need(length);
    const char* text = reinterpret_cast<const char*>(bytes + pos);
    if (length == 0 || std::memchr(text, 0, length) == nullptr) RaiseDamaged();
    pos += length;
    return text;
  }
};

bool EndsWithBch(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".bch";
}

}  // namespace

// The image the command line named comes first; with several and none named, the player is
// told which one plays.
static void ChooseNamedImage(std::vector<std::string>& names) {
  const std::string& wanted = theApp->options.scriptImage;
  if (!wanted.empty()) {
    std::string cp932;
    if (!Utf8ToCp932(wanted, cp932)) cp932 = wanted;
    auto it = std::find(names.begin(), names.end(), cp932);
    if (it != names.end()) std::rotate(names.begin(), it, it + 1);
    return;
  }
  if (names.size() < 2) return;
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : ", ") + Cp932ToUtf8Lossy(n, "?");
  Log(LogLevel::Warn, "the game folder holds %zu script images (%s); playing %s", names.size(), all.c_str(),
      Cp932ToUtf8Lossy(names.front(), "?").c_str());
}

void HSystem::LoadScriptImage() {
  // The platform's search order is not ours to rely on: the names ending in ".bch" (any
  // case) are sorted byte-wise and the first is taken, the same on every system.
  const char* folder = theApp->folder.Text();
  std::vector<std::string> names;
  ListFolder(folder, names);
  names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !EndsWithBch(n); }),
              names.end());
  if (names.empty()) {
    SetFailureDetail(std::string("no *.bch file in ") + Cp932ToUtf8Lossy(folder, "?"));
    RaiseException("%s", kMsgScriptNotFound);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a.c_str(), b.c_str()) < 0; });
  ChooseNamedImage(names);
  std::string path = std::string(folder) + "/" + names.front();
  // Too large a file is refused before a byte of it is read.
  if (std::unique_ptr<FileReader> reader = HHeapBlock::OpenForReading(path.c_str());
      reader && reader->Size() > kMaxImageSize)
    RaiseDamaged();
  HHeapBlock file;
  file.ReadFile(path.c_str());
  image.Assign(file.data, static_cast<uint32_t>(file.size));
  LinkScriptImage();
  LoadScriptLineTable(path + ".lines", image.Bytes(), image.size);
}

void HSystem::LinkScriptImage() {
  ImageReader r{image.Bytes(), image.size, 0};
  r.pos = r.U32();
  entryPoint = r.U32();
  int16_t games = r.S16();
  int16_t systems = r.S16();
  if (games < 0 || systems < 0) RaiseDamaged();
  uint8_t screen = r.U8();
  r.U8();  // not interpreted
  uint8_t titleLength = r.U8();
  const char* title = titleLength ? r.Field(titleLength) : "";

  gameVariableCount = games;
  systemVariableCount = systems;
  delete[] variables;
  variables = new HValue[games + systems + 1];  // one spare, so the array is never empty
  theApp->clientWidth = screen == 0 ? 640 : 800;
  theApp->clientHeight = screen == 0 ? 480 : 600;
  theApp->gameTitle.Set(title);

  int16_t importCount = r.S16();
  if (importCount < 0) RaiseDamaged();
  imports.count = 0;
  for (int i = 0; i < importCount; ++i) {
    int8_t argc = static_cast<int8_t>(r.U8());
    const char* name = r.Field(r.U8());
    const HSystemExport* e = exports.Find(name);
    if (!e) RaiseException(kMsgImportLinkFailed, name);
    if (e->argumentCount != argc) RaiseException(kMsgImportArgCount, name);
    imports.Push(const_cast<HSystemExport*>(e));
  }

  int16_t exportCount = r.S16();
  if (exportCount < 0) RaiseDamaged();
  ClearExportLabels();
  for (int i = 0; i < exportCount; ++i) {
    uint32_t address = r.U32();
    int8_t argc = static_cast<int8_t>(r.U8());
    const char* name = r.Field(r.U8());
    auto* label = new HExportLabel{name, argc, address};
    if (exportLabels.InsertSorted(label) != nullptr) delete label;  // the first one stays
  }

  // Thread 0 starts at the entry point: it must hold a frame entry inside the image.
  if (!IsEnterAt(entryPoint)) RaiseDamaged();
}

void HSystem::ClearExportLabels() {
  for (int32_t i = 0; i < exportLabels.count; ++i) delete exportLabels.At<HExportLabel>(i);
  exportLabels.count = 0;
}

bool HSystem::IsEnterAt(uint32_t label) const {
  // The Enter and its two operands lie inside the file.
  return label < image.size && image.size - label >= 3 && image.Bytes()[label] == kOpEnter;
}
