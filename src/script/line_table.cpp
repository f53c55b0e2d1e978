// The line table: its text form, the lookup by code offset, and the engine's one table.
#include "script/line_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/application.h"
#include "platform/file.h"
#include "platform/log.h"
#include "script/system.h"

namespace {

// A table is tooling data: far larger than any script's would be is refused unread.
constexpr int64_t kMaxTableBytes = 64 << 20;

HLineTable gTable;

// The next space-separated word of `line` from `at`.
std::string Word(const std::string& line, size_t& at) {
  while (at < line.size() && line[at] == ' ') ++at;
  const size_t start = at;
  while (at < line.size() && line[at] != ' ') ++at;
  return line.substr(start, at - start);
}

// The rest of the line after one space (a path or a name may hold spaces).
std::string Rest(const std::string& line, size_t at) { return at < line.size() ? line.substr(at + 1) : std::string(); }

bool Number(const std::string& word, int base, uint64_t limit, uint64_t& out) {
  if (word.empty() || word.size() > 12) return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(word.c_str(), &end, base);
  if (*end != '\0' || v > limit || word[0] == '-' || word[0] == '+') return false;
  out = v;
  return true;
}

}  // namespace

uint32_t HLineTable::Hash(const uint8_t* bytes, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

bool HLineTable::Parse(const std::string& text, const uint8_t* image, size_t size, std::string& why) {
  *this = HLineTable();
  size_t pos = 0;
  int lineNumber = 0;
  bool haveImage = false;
  auto fail = [&](const std::string& reason) {
    why = "line " + std::to_string(lineNumber) + ": " + reason;
    *this = HLineTable();
    return false;
  };
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a table that went through an editor
    pos = nl + 1;
    ++lineNumber;
    if (line.empty()) continue;
    size_t at = 0;
    const std::string key = Word(line, at);
    uint64_t a = 0, b = 0, c = 0, d = 0, e = 0;
    if (lineNumber == 1) {
      if (key != "tpx-lines" || Word(line, at) != "1") return fail("not a line table (tpx-lines 1)");
    } else if (key == "image") {
      if (!Number(Word(line, at), 10, 0xFFFFFFFFu, a) || !Number(Word(line, at), 16, 0xFFFFFFFFu, b))
        return fail("a malformed image record");
      imageSize = static_cast<uint32_t>(a);
      imageHash = static_cast<uint32_t>(b);
      haveImage = true;
    } else if (key == "file" || key == "function") {
      std::vector<std::string>& names = key == "file" ? files : functions;
      if (!Number(Word(line, at), 10, 0xFFFFFF, a) || a != names.size()) return fail("a " + key + " out of order");
      names.push_back(Rest(line, at));
    } else {
      if (!Number(key, 10, 0xFFFFFFFFu, a) || !Number(Word(line, at), 10, 0xFFFFFF, b) ||
          !Number(Word(line, at), 10, 0x7FFFFFFF, c) || !Number(Word(line, at), 10, 0x7FFFFFFF, d) ||
          !Number(Word(line, at), 10, 0xFFFFFF, e) || !Word(line, at).empty())
        return fail("a malformed row");
      if (b >= files.size() || e >= functions.size()) return fail("a row names a file or function not listed before it");
      if (!rows.empty() && a <= rows.back().offset) return fail("rows out of order");
      rows.push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<int32_t>(c), static_cast<int32_t>(d),
                      static_cast<uint32_t>(e)});
    }
  }
  if (lineNumber == 0) return fail("empty");
  if (!haveImage) return fail("no image record");
  if (imageSize != size || imageHash != Hash(image, size)) {
    why = "made for another build of the script image";
    *this = HLineTable();
    return false;
  }
  return true;
}

std::string HLineTable::Format() const {
  char buf[96];
  std::string out = "tpx-lines 1\n";
  std::snprintf(buf, sizeof buf, "image %u %08x\n", imageSize, imageHash);
  out += buf;
  for (size_t i = 0; i < files.size(); ++i) out += "file " + std::to_string(i) + " " + files[i] + "\n";
  for (size_t i = 0; i < functions.size(); ++i) out += "function " + std::to_string(i) + " " + functions[i] + "\n";
  for (const HLineRow& r : rows) {
    std::snprintf(buf, sizeof buf, "%u %u %d %d %u\n", r.offset, r.file, r.line, r.column, r.function);
    out += buf;
  }
  return out;
}

HSourcePlace HLineTable::At(uint32_t offset) const {
  auto it = std::upper_bound(rows.begin(), rows.end(), offset,
                             [](uint32_t o, const HLineRow& r) { return o < r.offset; });
  if (it == rows.begin()) return {};
  --it;
  return {&files[it->file], it->line, it->column, &functions[it->function]};
}

std::string DescribeSourcePlace(const HLineTable& table, uint32_t offset) {
  const HSourcePlace place = table.At(offset);
  if (!place.file) return std::string();
  std::string text = "at " + *place.file + ":" + std::to_string(place.line);
  if (!place.function->empty()) text += " in " + *place.function;
  return text;
}

const HLineTable& ScriptLineTable() { return gTable; }

void ClearScriptLineTable() { gTable = HLineTable(); }

void LoadScriptLineTable(const std::string& path, const uint8_t* image, size_t imageSize) {
  ClearScriptLineTable();
  std::unique_ptr<FileReader> reader = OpenFileForReading(path.c_str());
  if (!reader) return;  // no table: no positions, nothing to say
  const int64_t size = reader->Size();
  std::string text;
  std::string why;
  if (size < 0 || size > kMaxTableBytes) {
    why = "too large";
  } else {
    text.resize(static_cast<size_t>(size));
    if (reader->Read(text.data(), size) != size) why = "cannot be read";
  }
  HLineTable table;
  if (why.empty() && table.Parse(text, image, imageSize, why)) {
    gTable = std::move(table);
    return;
  }
  // Not a warning: a table left over from an older build is ordinary while a game is being
  // made, and a player's run must not print anything about it.
  Log(LogLevel::Info, "the line table %s is not used: %s", Cp932ToUtf8Lossy(path, "?").c_str(), why.c_str());
}

std::string CurrentScriptPlace() {
  if (!theApp || gTable.Empty()) return std::string();
  const HSystem& system = theApp->system;
  if (system.systemCallAt >= 0) return DescribeSourcePlace(gTable, static_cast<uint32_t>(system.systemCallAt));
  // A fault of the interpreter itself: its message names the instruction's offset.
  if (system.runningThread >= 0) return std::string();
  // Outside the threads' runs the one fatal work is a print being drawn: the thread that waits
  // for its text stopped right after that TextPrint call (the opcode and its operand lie
  // before pc).
  for (const HThread& t : system.threads)
    if ((t.state & HThread::WaitText) && t.pc > 4 + 3) return DescribeSourcePlace(gTable, static_cast<uint32_t>(t.pc - 3));
  return std::string();
}
