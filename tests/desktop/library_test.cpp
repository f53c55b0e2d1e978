// The game list: games found from a folder or a script image with the image's title, the list
// written and read back, a damaged list set aside, the order by last play, the pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/screenshot.h"
#include "game_folder.h"
#include "library/game_library.h"
#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string, so a check for absence needs fs::exists.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// next line runs. It replaces an existing file but does not create the folder.
void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A game folder with a script image titled `title` (UTF-8, stored as cp932).
void MakeGame(const fs::path& folder, const std::string& title, const std::string& image = "game.bch") {
  fs::create_directories(folder);
  ImageBuilder b;
  b.title = Utf8ToCp932Lossy(title, "?");
  const std::vector<uint8_t> bytes = b.Build();
  std::ofstream(folder / image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
}

// GoogleTest constructs a new fixture for each test, so no test starts with the GameFolder object
// or list of another.
struct LibraryTest : ::testing::Test {
  GameFolder home;
  // Only builds the path. A test that writes the list directly must create the parent folder
  // first.
  fs::path List() const { return home.path() / "config" / "tpx" / "library.txt"; }
};

TEST_F(LibraryTest, AGameIsFoundFromItsFolderOrItsImageWithTheImagesTitle) {
  MakeGame(home.path() / "夏の庭", "夏の庭 体験版", "NATSU.BCH");
  LibraryGame game;
  // The added slash must not reach the stored folder, as the folder is what identifies a game in
  // the list. The image's upper-case extension must match too.
  ASSERT_TRUE(FindGame((home.path() / "夏の庭").string() + "/", game));
  EXPECT_EQ(game.folder, (home.path() / "夏の庭").string());
  EXPECT_EQ(game.title, "夏の庭 体験版");
  LibraryGame byImage;
  ASSERT_TRUE(FindGame((home.path() / "夏の庭" / "NATSU.BCH").string(), byImage));
  EXPECT_EQ(byImage.folder, game.folder);
  EXPECT_EQ(byImage.title, game.title);
  // No game: a folder without an image, a file that is no image, a folder that is not there.
  fs::create_directories(home.path() / "empty");
  WriteText(home.path() / "empty" / "readme.txt", "x");
  for (const fs::path& p : {home.path() / "empty", home.path() / "empty" / "readme.txt", home.path() / "gone"}) {
    LibraryGame none;
    EXPECT_FALSE(FindGame(p.string(), none)) << p;
  }
  // The result is ignored on purpose: even when FindGame returns false it must have filled in the
  // folder.
  LibraryGame none;
  FindGame((home.path() / "empty").string(), none);
  EXPECT_EQ(none.folder, (home.path() / "empty").string());  // named in the refusal
}

TEST_F(LibraryTest, ADamagedOrForeignImageGivesNoTitle) {
  const fs::path image = home.path() / "x.bch";
  // The explicit lengths keep the embedded NULs, at which a plain literal would stop. The last one
  // counts 4 + 11 + 11 = 26 bytes, which leaves out the literal's own terminator, so the text
  // really ends without a NUL.
  for (const std::string& bytes : {std::string(), std::string("\x04\0\0\0", 4), std::string("\xFF\xFF\xFF\x7F garbage", 13),
                                   std::string("\x04\0\0\0" "0123456789\x09" "no NUL here", 26)}) {
    WriteText(image, bytes);
    EXPECT_EQ(ReadImageTitle(image.string()), "");
  }
  EXPECT_EQ(ReadImageTitle((home.path() / "missing.bch").string()), "");
}

TEST_F(LibraryTest, TheListIsWrittenAndReadBackMostRecentlyPlayedFirst) {
  for (const char* name : {"a", "b", "c"}) MakeGame(home.path() / name, std::string("Game ") + name);
  ASSERT_TRUE(RecordPlayed(List().string(), (home.path() / "a").string(), 100));
  ASSERT_TRUE(RecordPlayed(List().string(), (home.path() / "b").string(), 300));
  ASSERT_TRUE(RecordPlayed(List().string(), (home.path() / "c").string(), 200));
  ASSERT_TRUE(RecordPlayed(List().string(), (home.path() / "a").string(), 400));  // played again
  GameLibrary library(List().string());
  ASSERT_TRUE(library.Load());
  // Four plays of three games: the second play of a updates its entry from 100 to 400. A duplicate
  // would make this 4.
  ASSERT_EQ(library.Games().size(), 3u);
  EXPECT_EQ(library.Games()[0].title, "Game a");
  EXPECT_EQ(library.Games()[0].lastPlayed, 400);
  EXPECT_EQ(library.Games()[1].title, "Game b");
  EXPECT_EQ(library.Games()[2].title, "Game c");
  // Added without a play: kept after the played ones, its last play kept when it had one.
  LibraryGame added;
  ASSERT_TRUE(FindGame((home.path() / "b").string(), added));
  // The folder of b is already listed, so Add must merge with that entry. An appended copy would
  // leave three games after c is removed, not two.
  library.Add(added);
  EXPECT_EQ(library.Games()[1].lastPlayed, 300);
  library.Remove((home.path() / "c").string());
  ASSERT_TRUE(library.Save());
  GameLibrary again(List().string());
  ASSERT_TRUE(again.Load());
  ASSERT_EQ(again.Games().size(), 2u);
  // Pins the file format byte for byte: the header line, then folder, title and time separated by
  // tabs, in play order.
  EXPECT_EQ(Read(List()), "# TPX game library 1\n" + (home.path() / "a").string() + "\tGame a\t400\n" +
                              (home.path() / "b").string() + "\tGame b\t300\n");
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(List().parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(LibraryTest, ADamagedListIsSetAsideAndTheLibraryStartsEmpty) {
  const std::string header = "# TPX game library 1\n";
  // Below a correct header a single bad line is enough to make Load fail. The NUL case needs its
  // length, or it would be an empty string.
  const std::string cases[] = {
      "not a list\n",
      header + "/games/a\tA\n",                 // a field missing
      header + "/games/a\tA\t12x\n",            // not a time
      header + "relative/a\tA\t1\n",            // not an absolute folder
      header + "/games/a\tA\t1\textra\n",       // a field too many
      std::string("\0\0\0", 3),
  };
  for (const std::string& text : cases) {
    fs::create_directories(List().parent_path());
    WriteText(List(), text);
    // Clears the copy kept by the previous pass, so the checks below can only be met by this one.
    // Removing a file that is not there is no error.
    fs::remove(List().string() + ".bad");
    GameLibrary library(List().string());
    EXPECT_FALSE(library.Load()) << text;
    EXPECT_TRUE(library.Games().empty());
    EXPECT_EQ(library.KeptAs(), List().string() + ".bad");
    EXPECT_EQ(Read(List().string() + ".bad"), text);
    EXPECT_FALSE(fs::exists(List()));
  }
  // A missing list is an empty library, no complaint; an empty line is no damage.
  GameLibrary none(List().string());
  // The last pass of the loop moved the list away, so the file is missing here while its folder
  // still exists for the write below.
  EXPECT_TRUE(none.Load());
  WriteText(List(), header + "\n/games/a\tA\t1\n");
  GameLibrary fine(List().string());
  EXPECT_TRUE(fine.Load());
  EXPECT_EQ(fine.Games().size(), 1u);
}

TEST_F(LibraryTest, TheListGoesToTheConfigFolder) {
  setenv("XDG_CONFIG_HOME", "/srv/cfg", 1);
  EXPECT_EQ(GameLibrary::DefaultFile(), "/srv/cfg/tpx/library.txt");
  // XDG_CONFIG_HOME wins over HOME, so it must be gone before the fallback to .config can show.
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(GameLibrary::DefaultFile(), "/home/player/.config/tpx/library.txt");
}

// The picture: the game's icon.png, else its newest screenshot, else none.
TEST_F(LibraryTest, ThePictureIsTheIconElseTheNewestScreenshot) {
  MakeGame(home.path() / "g", "Picture Game");
  setenv("XDG_PICTURES_DIR", (home.path() / "pictures").c_str(), 1);
  LibraryGame game;
  ASSERT_TRUE(FindGame((home.path() / "g").string(), game));
  EXPECT_EQ(GamePicture(game), "");
  const fs::path shots = ScreenshotFolder();
  EXPECT_EQ(shots, home.path() / "pictures" / "TPX");
  fs::create_directories(shots);
  WriteText(shots / "Picture Game 2026-01-01 10.00.00.png", "old");
  WriteText(shots / "Other Game 2026-01-02 10.00.00.png", "other");
  // This name also begins with "Picture Game ", so matching the prefix alone is not enough: what
  // follows it must be the time.
  WriteText(shots / "Picture Game 2 2026-01-04 10.00.00.png", "another game of a longer title");
  WriteText(shots / "Picture Game notes.png", "not a screenshot");
  const fs::path newest = shots / "Picture Game 2026-01-03 10.00.00.png";
  WriteText(newest, "new");
  // The files are written moments apart and could carry equal times. Moving the older one back 48
  // hours makes file time and the date in the name agree on which is newest.
  fs::last_write_time(shots / "Picture Game 2026-01-01 10.00.00.png", fs::file_time_type::clock::now() - std::chrono::hours(48));
  EXPECT_EQ(GamePicture(game), newest.string());
  // The screenshots are still there, so this shows the icon taking precedence. The name is matched
  // whatever its case, and the path returned keeps the spelling on disk.
  WriteText(home.path() / "g" / "ICON.PNG", "icon");
  EXPECT_EQ(GamePicture(game), (home.path() / "g" / "ICON.PNG").string());
  unsetenv("XDG_PICTURES_DIR");
}

TEST(ScreenshotName, TitleAndTimeWithUnsafeCharactersReplaced) {
  std::tm t = {};
  // tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026. With tm_isdst
  // at -1 mktime works out daylight saving itself, and the expected names hold local time.
  t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 31, t.tm_hour = 4, t.tm_min = 5, t.tm_sec = 6, t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  // The title goes in as cp932 and the file name comes out as UTF-8, with the slash replaced so
  // that it cannot split the path.
  EXPECT_EQ(ScreenshotFileName(Utf8ToCp932Lossy("夏/の庭", "?").c_str(), when), "夏_の庭 2026-12-31 04.05.06.png");
  EXPECT_EQ(ScreenshotFileName("", when), "TPX 2026-12-31 04.05.06.png");
  EXPECT_EQ(ScreenshotFileName("..", when), "TPX 2026-12-31 04.05.06.png");
  // The trailing space is part of the prefix: it separates the title from the time.
  EXPECT_EQ(ScreenshotFilePrefix("a\nb"), "a_b ");
}

}  // namespace
