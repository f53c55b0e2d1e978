/*
 * Builds the table that maps code offsets to source places, reads such a table back from disk, and
 * formats a place as text. Building walks the program's items in code order beside their offsets,
 * and needs the image encoded from that same program because its length and hash go into the
 * table. Reading hands the image to the parser so that a table made for another one can be
 * refused. A table that cannot be read or used costs a warning on standard error, not an
 * exception, so the caller's job goes on.
 */
#include "source_lines.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "file_io.h"

namespace tpxscript {

namespace {

// Numbers names in order of first appearance: a, b, a gives 0, 1, 0. An emplace on a known name
// changes nothing and returns the index already stored.
uint32_t IndexOf(std::vector<std::string>& names, std::map<std::string, uint32_t>& index, const std::string& name) {
  auto [it, fresh] = index.emplace(name, static_cast<uint32_t>(names.size()));
  if (fresh) names.push_back(name);
  return it->second;
}

}  // namespace

HLineTable BuildLineTable(const Program& program, const std::string& image) {
  HLineTable table;
  table.imageSize = static_cast<uint32_t>(image.size());
  table.imageHash = HLineTable::Hash(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  std::map<std::string, uint32_t> files, functions;
  const std::vector<uint32_t> offsets = ItemOffsets(program);
  std::string function;
  for (size_t i = 0; i < program.items.size(); ++i) {
    const Item& it = program.items[i];
    if (it.kind == Item::Kind::Label) {
      // The compiler labels each function by its source name, just before its Enter.
      const bool enter = i + 1 < program.items.size() && program.items[i + 1].kind == Item::Kind::Instruction &&
                         !std::strcmp(program.items[i + 1].op->name, "Enter");
      // Other labels, such as jump targets, leave the current function as it is. Items before the
      // first function carry an empty function name.
      if (enter) function = it.label;
      continue;
    }
    // An item without a source position adds no row.
    if (it.pos.line <= 0) continue;
    HLineRow row{offsets[i], IndexOf(table.files, files, it.pos.file), it.pos.line, it.pos.column,
                 IndexOf(table.functions, functions, function)};
    if (!table.rows.empty()) {
      const HLineRow& last = table.rows.back();
      // Three instructions from the same place at offsets 4, 9 and 10 give a single row at 4.
      if (last.file == row.file && last.line == row.line && last.column == row.column && last.function == row.function)
        continue;
      if (last.offset == row.offset) table.rows.pop_back();  // an empty item before: the later place wins
    }
    table.rows.push_back(row);
  }
  return table;
}

HLineTable ReadLineTable(const std::string& path, const std::string& image, const char* tool) {
  HLineTable table;
  // A missing table is normal, so this return is silent; only a file that exists but fails to read
  // or parse is reported.
  struct stat st;
  // Only a regular file is read: a FIFO or a device beside the image is not a table.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return table;
  std::string why;
  std::string text;
  try {
    text = ReadWholeFile(path);
  } catch (const ScriptError& e) {
    std::fprintf(stderr, "%s: warning: %s; no source lines\n", tool, e.what());
    return table;
  }
  if (!table.Parse(text, reinterpret_cast<const uint8_t*>(image.data()), image.size(), why))
    std::fprintf(stderr, "%s: warning: the line table %s is not used: %s\n", tool, path.c_str(), why.c_str());
  return table;
}

std::string PlaceText(const HSourcePlace& place) {
  if (!place.file) return std::string();
  return *place.file + ":" + std::to_string(place.line);
}

}  // namespace tpxscript
