// Shared test fixtures for the resources layer: a unique temporary folder and small helpers to
// write and read native files and to build archive images byte by byte.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "res/exception.h"

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tpx-res-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    ClearGameFolders();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteNative(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadNative(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void PutLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char(uint8_t(v >> (8 * i)));
}

// An archive image with the entries in the order given (the caller decides whether that is
// the engine's order); data follows the tables in the same order.
inline std::string ArchiveImage(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string names, table, data;
  uint32_t offset = uint32_t(8 + 12 * entries.size());
  for (const auto& e : entries) offset += uint32_t(e.first.size() + 1);
  for (const auto& e : entries) {
    PutLe32(table, uint32_t(names.size()));
    PutLe32(table, offset + uint32_t(data.size()));
    PutLe32(table, uint32_t(e.second.size()));
    names += e.first;
    names += '\0';
    data += e.second;
  }
  std::string out;
  PutLe32(out, uint32_t(entries.size()));
  PutLe32(out, uint32_t(names.size()));
  return out + table + names + data;
}

// Runs f and returns the message of the exception of class T it raised (deleting it), or
// "<none>" when it raised nothing.
template <class T, class F>
std::string RaisedMessage(F f) {
  try {
    f();
  } catch (T* e) {
    std::string message = e->message;
    delete e;
    return message;
  }
  return "<none>";
}
