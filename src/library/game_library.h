// GameLibrary: the list of games the player has played, kept in $XDG_CONFIG_HOME/tpx/library.txt
// (~/.config/tpx/library.txt), and what the library window needs to show them: the title from
// the script image, the picture (the game's icon.png, else its latest screenshot), the folder
// and when it was last played. Portable; the window is library_window.* (Qt).
//
// The file, UTF-8, one game a line after its header line:
//   # TPX game library 1
//   FOLDER <tab> TITLE <tab> LAST_PLAYED (seconds since 1970, 0: never)
// written atomically (a temporary file renamed over it). A file that is not of this form is
// kept as library.txt.bad and the library starts empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LibraryGame {
  std::string folder;      // absolute, UTF-8
  std::string title;       // UTF-8, from the script image
  int64_t lastPlayed = 0;  // seconds since 1970; 0: never played
};

// The game `path` names: a folder holding a script image (*.bch, any case), or a script image
// itself (its folder is the game). False when there is none; `game.folder` then still holds
// the absolute folder that was looked in.
bool FindGame(const std::string& path, LibraryGame& game);
// The title a script image holds (UTF-8), empty when the file is no script image.
std::string ReadImageTitle(const std::string& bchPath);
// The picture shown for a game: its icon.png (any case), else the newest screenshot of it in
// the screenshot folder, else "" (the window shows TPX's own icon).
std::string GamePicture(const LibraryGame& game);

class GameLibrary {
 public:
  explicit GameLibrary(std::string file) : file_(std::move(file)) {}
  // $XDG_CONFIG_HOME/tpx/library.txt, else ~/.config/tpx/library.txt.
  static std::string DefaultFile();
  const std::string& File() const { return file_; }

  // Reads the list; a missing file is an empty library. False when the file was damaged: it
  // was then kept as KeptAs() (FILE.bad) and the library is empty.
  bool Load();
  const std::string& KeptAs() const { return keptAs_; }
  // Writes the list atomically, creating the folder; false when it cannot be written.
  bool Save() const;

  const std::vector<LibraryGame>& Games() const { return games_; }
  // Adds the game, or updates the entry of the same folder (its title, and its last played
  // time when `game` has one); the most recently played first.
  void Add(const LibraryGame& game);
  void Remove(const std::string& folder);

 private:
  std::string file_;
  std::string keptAs_;
  std::vector<LibraryGame> games_;
};

// `tpx GAME_DIR` in a window: the game joins the library, played `now`. False (with a warning
// on standard error) when the list cannot be written; the game plays anyway.
bool RecordPlayed(const std::string& libraryFile, const std::string& folder, int64_t now);
