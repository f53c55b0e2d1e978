// The game list: reading, writing, finding games and their pictures.
#include "library/game_library.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/screenshot.h"
#include "platform/file.h"
#include "platform/log.h"

namespace fs = std::filesystem;

namespace {

constexpr char kHeader[] = "# TPX game library 1";
constexpr size_t kMaxListBytes = 4 << 20;  // far beyond any player's list; more is damage
constexpr size_t kMaxImageHeader = 1024;   // the header and title lie at the image's start

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

bool EndsWith(const std::string& name, const char* tail) {
  const std::string t = tail;
  return name.size() >= t.size() && Lower(name.substr(name.size() - t.size())) == t;
}

// The script images of a folder, sorted by name as the engine sorts them (byte-wise).
std::vector<fs::path> ScriptImages(const fs::path& folder) {
  std::vector<fs::path> images;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    if (EndsWith(e.path().filename().string(), ".bch") && e.is_regular_file(ec)) images.push_back(e.path());
  }
  std::sort(images.begin(), images.end());
  return images;
}

uint32_t U32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// "2026-12-31 04.30.12.png" or "…-2.png": what follows the title in a screenshot's name (so
// the screenshots of "Game 2" are not taken for those of "Game").
bool IsStamp(const std::string& rest) {
  const char* shape = "dddd-dd-dd dd.dd.dd";
  size_t i = 0;
  for (; shape[i]; ++i) {
    if (i >= rest.size()) return false;
    if (shape[i] == 'd' ? (rest[i] < '0' || rest[i] > '9') : rest[i] != shape[i]) return false;
  }
  const std::string tail = rest.substr(i);
  if (tail == ".png") return true;
  if (tail.size() < 6 || tail[0] != '-' || tail.compare(tail.size() - 4, 4, ".png") != 0) return false;
  for (size_t k = 1; k + 4 < tail.size(); ++k) {
    if (tail[k] < '0' || tail[k] > '9') return false;
  }
  return true;
}

// A field of the list must not hold the separators of the file.
bool Storable(const std::string& text) { return text.find_first_of("\t\n\r") == std::string::npos; }

bool ParseSeconds(const std::string& text, int64_t& out) {
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// One line of the list; false when it is not FOLDER <tab> TITLE <tab> SECONDS with an
// absolute folder.
bool ParseLine(const std::string& line, LibraryGame& game) {
  const size_t a = line.find('\t');
  const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
  if (b == std::string::npos || line.find('\t', b + 1) != std::string::npos) return false;
  game.folder = line.substr(0, a);
  game.title = line.substr(a + 1, b - a - 1);
  return !game.folder.empty() && game.folder[0] == '/' && ParseSeconds(line.substr(b + 1), game.lastPlayed);
}

}  // namespace

std::string ReadImageTitle(const std::string& bchPath) {
  std::ifstream in(bchPath, std::ios::binary);
  unsigned char head[kMaxImageHeader] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const size_t n = static_cast<size_t>(in.gcount());
  // The image starts with the offset of its header: entry point (4), variable counts (2 + 2),
  // screen size (1), one byte more, the title's length with its NUL (1), the title (cp932).
  if (n < 4) return std::string();
  const uint32_t at = U32(head);
  if (at > n || n - at < 11) return std::string();
  const size_t length = head[at + 10];
  const size_t start = at + 11;
  if (length == 0 || start + length > n) return std::string();
  const std::string cp932(reinterpret_cast<const char*>(head + start), length);
  const size_t end = cp932.find('\0');
  if (end == std::string::npos) return std::string();
  return Cp932ToUtf8Lossy(cp932.substr(0, end), "?");
}

bool FindGame(const std::string& path, LibraryGame& game) {
  std::error_code ec;
  fs::path given = fs::absolute(path, ec).lexically_normal();
  fs::path image;
  if (fs::is_regular_file(given, ec)) {
    if (!EndsWith(given.filename().string(), ".bch")) {
      game.folder = given.parent_path().string();
      return false;
    }
    image = given;
    given = given.parent_path();
  }
  std::string folder = given.string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  game.folder = folder;
  if (image.empty()) {
    const std::vector<fs::path> images = ScriptImages(given);
    if (images.empty()) return false;
    image = images.front();
  }
  game.title = ReadImageTitle(image.string());
  if (game.title.empty()) game.title = given.filename().string();
  return true;
}

std::string GamePicture(const LibraryGame& game) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(game.folder, ec)) {
    if (Lower(e.path().filename().string()) == "icon.png" && e.is_regular_file(ec)) return e.path().string();
  }
  // The newest screenshot of this game: its name starts with the title the screenshot used.
  const std::string prefix = ScreenshotFilePrefix(Utf8ToCp932Lossy(game.title, "?").c_str());
  std::string newest;
  fs::file_time_type newestTime{};
  for (const fs::directory_entry& e : fs::directory_iterator(ScreenshotFolder(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0 || !IsStamp(name.substr(prefix.size()))) continue;
    const fs::file_time_type t = e.last_write_time(ec);
    if (newest.empty() || t > newestTime) newest = e.path().string(), newestTime = t;
  }
  return newest;
}

std::string GameLibrary::DefaultFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/tpx/library.txt";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/tpx/library.txt";
}

bool GameLibrary::Load() {
  games_.clear();
  keptAs_.clear();
  std::error_code ec;
  if (!fs::exists(file_, ec)) return true;
  std::ifstream in(file_, std::ios::binary);
  if (!in.is_open()) {
    // Unreadable is not damaged: the file stays where it is, and the library shows nothing.
    Log(LogLevel::Warn, "the game list %s cannot be read", file_.c_str());
    return true;
  }
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  bool ok = in.good() || in.eof();
  ok = ok && text.size() <= kMaxListBytes;
  std::istringstream lines(text);
  std::string line;
  ok = ok && std::getline(lines, line) && line == kHeader;
  std::vector<LibraryGame> games;
  while (ok && std::getline(lines, line)) {
    if (line.empty()) continue;
    LibraryGame g;
    ok = ParseLine(line, g);
    if (ok) games.push_back(g);
  }
  if (ok) {
    for (const LibraryGame& g : games) Add(g);
    return true;
  }
  // Set aside, never lost: the player (or a support request) can still read it.
  keptAs_ = file_ + ".bad";
  fs::rename(file_, keptAs_, ec);
  if (ec) keptAs_.clear();
  Log(LogLevel::Warn, "the game list %s is damaged%s; the library starts empty", file_.c_str(),
      keptAs_.empty() ? "" : (", kept as " + keptAs_).c_str());
  return false;
}

bool GameLibrary::Save() const {
  std::string text = std::string(kHeader) + "\n";
  for (const LibraryGame& g : games_) {
    text += g.folder + "\t" + g.title + "\t" + std::to_string(g.lastPlayed) + "\n";
  }
  std::error_code ec;
  fs::create_directories(fs::path(file_).parent_path(), ec);
  return WriteNativeFileAtomically(file_.c_str(), text.data(), text.size());
}

void GameLibrary::Add(const LibraryGame& game) {
  if (!Storable(game.folder) || game.folder.empty()) return;
  LibraryGame entry = game;
  if (!Storable(entry.title)) entry.title = fs::path(game.folder).filename().string();
  auto same = std::find_if(games_.begin(), games_.end(), [&](const LibraryGame& g) { return g.folder == game.folder; });
  if (same != games_.end()) {
    if (entry.lastPlayed == 0) entry.lastPlayed = same->lastPlayed;
    games_.erase(same);
  }
  // Most recently played first; never-played games after them, newest addition first.
  auto at = std::find_if(games_.begin(), games_.end(), [&](const LibraryGame& g) { return g.lastPlayed <= entry.lastPlayed; });
  games_.insert(at, entry);
}

void GameLibrary::Remove(const std::string& folder) {
  games_.erase(std::remove_if(games_.begin(), games_.end(), [&](const LibraryGame& g) { return g.folder == folder; }),
               games_.end());
}

bool RecordPlayed(const std::string& libraryFile, const std::string& folder, int64_t now) {
  LibraryGame game;
  if (!FindGame(folder, game)) return false;
  game.lastPlayed = now;
  GameLibrary library(libraryFile);
  library.Load();
  library.Add(game);
  if (library.Save()) return true;
  Log(LogLevel::Warn, "the game list %s cannot be written", libraryFile.c_str());
  return false;
}
