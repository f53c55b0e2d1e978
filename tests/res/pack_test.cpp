/*
 * Checks how HPackManager turns a request such as "bg/title" into bytes. The part before the first
 * slash names both a folder and an archive with .bin added, and a loose file is preferred to an
 * archive entry. Lookup reports where the data lies in path, offset and size; Load also reads and
 * unpacks it into loaded, and raises when nothing is found. Opened archives stay in the manager,
 * so packCount carries over from one request to the next within a test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "res/exception.h"
#include "res/heap.h"
#include "res/messages.h"
#include "res/pack.h"
#include "res_test_util.h"

namespace {

std::string Loaded(const HPackManager& m) { return std::string(reinterpret_cast<const char*>(m.loaded.data), size_t(m.loaded.size)); }

// Packs through a real file and returns its bytes. The result is read before dir is destroyed,
// which deletes the file and also calls ClearGameFolders.
std::string Hzc1Of(const std::string& data) {
  TempDir dir;
  HHeapBlock b;
  b.Resize(int32_t(data.size()));
  std::memcpy(b.data, data.data(), data.size());
  b.PackToFile((dir / "x").c_str(), nullptr, 0);
  return ReadNative(dir / "x");
}


// Cuts at 127 characters like the exception messages it is compared with.
std::string Formatted(const char* fmt, const char* arg) {
  char text[128];
  std::snprintf(text, sizeof text, fmt, arg);
  return text;
}

// A game folder with an archive bg.bin (entries in the engine's order, one compressed, one
// empty) and a loose file beside it.
struct Packs : ::testing::Test {
  // Declared first because game is built from it. It is also destroyed last, so the folder is
  // removed only after packs is gone.
  TempDir temp;
  std::string game = temp / "game";
  HPackManager packs;
  bool frameTimeValid = true;
  void SetUp() override {
    WriteNative(game + "/bg.bin", ArchiveImage({{"empty", ""},
                                                {"sub/Deep.png", "deep"},
                                                {"title", "packed-title"},
                                                {"zip", Hzc1Of(std::string(3000, 'z'))}}));
    WriteNative(game + "/bg/title", "loose-title");
    packs.SetFolder(game.c_str());
    // The manager writes through this pointer into the fixture, so the flag has to live as long as
    // packs is in use.
    packs.frameTimeValid = &frameTimeValid;
  }
  // The bytes are copied out before loaded is emptied, so each request starts from an empty block.
  std::string Load(const char* request) {
    packs.Load(request);
    std::string bytes = Loaded(packs);
    packs.loaded.Resize(0);
    return bytes;
  }
};

}  // namespace

TEST_F(Packs, LooseFileWinsOverTheArchive) {
  ASSERT_TRUE(packs.Lookup("bg/title"));
  EXPECT_EQ(std::string(packs.path), game + "/bg/title");
  // Offset 0 with size 0 stands for the whole file, as in ReadFileRange. An archive entry with a
  // stored size of 0 is a different case and has to come out empty, which the "bg/empty" request
  // checks.
  EXPECT_EQ(packs.offset, 0);
  EXPECT_EQ(packs.size, 0);
  EXPECT_FALSE(frameTimeValid);
  EXPECT_EQ(Load("bg/title"), "loose-title");
  EXPECT_EQ(packs.packCount, 0);  // the archive was never needed
}

TEST_F(Packs, EntriesFromTheArchive) {
  struct Case {
    const char* request;
    std::string expected;
  } cases[] = {
      {"bg/sub/Deep.png", "deep"},
      {"BG/SUB/deep.PNG", "deep"},  // folder and entry names ignore case
      {"bg/zip", std::string(3000, 'z')},
      {"bg/empty", ""},             // a stored size of 0 is an empty entry
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.request), c.expected) << c.request;
  // Requests spelled "bg" and "BG" share one record, so the archive was opened once.
  EXPECT_EQ(packs.packCount, 1);
  ASSERT_TRUE(packs.Lookup("Bg/sub/deep.png"));
  EXPECT_EQ(std::string(packs.path), game + "/bg.bin");
  EXPECT_EQ(packs.size, 4);
}

TEST_F(Packs, NotFound) {
  const char* cases[] = {"bg/nothing", "bg/", "nosuch/file", "noslash", "", "../x", "/etc/passwd", "bg/../../x",
                         "..\\bg.bin", "bg/../bg.bin"};
  // These files really exist at the places the ".." requests point to, so a request that got out
  // of the game folder would find something and fail the test. "bg/../bg.bin" would stay inside,
  // yet it is refused as well.
  WriteNative(temp / "x", "outside");
  WriteNative(temp / "bg.bin", "outside");
  for (const char* request : cases) {
    EXPECT_FALSE(packs.Lookup(request)) << request;
    EXPECT_EQ(RaisedMessage<HFileException>([&] { packs.Load(request); }), Formatted(kMsgResourceOpenFailed, request))
        << request;
  }
  EXPECT_EQ(packs.packCount, 1);  // only bg.bin opened; missing archives use no record
}

TEST_F(Packs, RequestLengthLimits) {
  std::string name(250, 'n');
  WriteNative(game + "/bg/" + name, "long");
  EXPECT_EQ(Load(("bg/" + name).c_str()), "long");    // 253 bytes
  std::string tooLong = "bg/" + std::string(257, 'n');  // 260 bytes
  WriteNative(game + "/" + tooLong, "x");
  EXPECT_FALSE(packs.Lookup(tooLong.c_str()));
  // 256 bytes plus ".bin" make 260, one over the limit.
  EXPECT_FALSE(packs.Lookup((std::string(256, 'f') + "/x").c_str()));  // archive name over 259 bytes
}

TEST_F(Packs, SixteenArchivesThenTheLimit) {
  for (int i = 0; i < 16; ++i)
    WriteNative(game + "/p" + std::to_string(i) + ".bin", ArchiveImage({{"e", "data" + std::to_string(i)}}));
  // The seventeenth archive is valid, so only the number of open archives can be the reason for
  // the exception below. Lookup raises here instead of returning false.
  WriteNative(game + "/p16.bin", ArchiveImage({{"e", "x"}}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Load(("P" + std::to_string(i) + "/e").c_str()), "data" + std::to_string(i));
  EXPECT_EQ(packs.packCount, 16);
  EXPECT_EQ(Load("p3/E"), "data3");  // open archives still answer
  char expected[128];
  std::snprintf(expected, sizeof expected, kMsgTooManyPacks, 16);
  EXPECT_EQ(RaisedMessage<HFileException>([&] { packs.Lookup("p16/e"); }), expected);
}

TEST_F(Packs, MissingArchiveLeavesRecordsFree) {
  // If this failed lookup kept a record, the last of the 16 archives below would go over the
  // limit.
  EXPECT_FALSE(packs.Lookup("gone/a"));
  EXPECT_EQ(packs.packCount, 0);
  for (int i = 0; i < 16; ++i) {
    WriteNative(game + "/q" + std::to_string(i) + ".bin", ArchiveImage({{"e", "q"}}));
    EXPECT_TRUE(packs.Lookup(("q" + std::to_string(i) + "/e").c_str()));
  }
  EXPECT_EQ(packs.packCount, 16);
}

TEST_F(Packs, EmptyArchiveFindsNothing) {
  WriteNative(game + "/none.bin", ArchiveImage({}));
  EXPECT_FALSE(packs.Lookup("none/a"));
  EXPECT_FALSE(packs.Lookup("none/"));
  // An archive with no entries is valid: it is opened and takes a record, unlike the damaged ones
  // further down.
  EXPECT_EQ(packs.packCount, 1);
}

// Written by a tool that sorted with another collation (here: upper case before '_'), or not
// at all: the archive gets an index of its own and every entry is found.
TEST_F(Packs, OutOfOrderArchiveIsStillSearched) {
  // Ignoring case, the sorted order would be _under, a0, alpha, B, M/n, Zeta and then the
  // double-byte name. Here Zeta comes first, so a binary search over the table as stored would
  // miss entries.
  std::vector<std::pair<std::string, std::string>> entries = {
      {"Zeta", "1"}, {"alpha", "2"}, {"_under", "3"}, {"B", "4"}, {"\x89\xE6\x91\x9C", "5"}, {"a0", "6"}, {"M/n", "7"}};
  WriteNative(game + "/mixed.bin", ArchiveImage(entries));
  for (const auto& e : entries) EXPECT_EQ(Load(("mixed/" + e.first).c_str()), e.second) << e.first;
  EXPECT_FALSE(packs.Lookup("mixed/zzz"));
  ASSERT_EQ(packs.packCount, 1);
  // A filled order block shows that the archive got its own index.
  EXPECT_GT(packs.packs[0].order.size, 0);
}

// Damaged tables are refused like a missing archive; nothing outside the file is read.
TEST_F(Packs, DamagedArchivesAreNotFound) {
  // The offsets used below follow from this image: 8 bytes of header (count, size of the name
  // block), two records of 12 bytes (name offset, data offset, size), names at 32 to 35 and data
  // from 36 to the end at 44.
  std::string good = ArchiveImage({{"a", "AAAA"}, {"b", "BBBB"}});
  auto patched = [&](size_t at, uint32_t value) {
    std::string s = good;
    // Writes the value little-endian, like PutLe32: 1000 becomes E8 03 00 00.
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(uint8_t(value >> (8 * i)));
    return s;
  };
  struct Case {
    const char* what;
    std::string image;
  } cases[] = {
      {"empty file", ""},
      {"short header", good.substr(0, 7)},
      {"count beyond the file", patched(0, 1000)},
      {"huge count", patched(0, 0xFFFFFFFF)},
      {"name block beyond the file", patched(4, 1000)},
      {"tables cut", good.substr(0, 8 + 12 + 5)},
      {"name offset beyond the block", patched(8, 50)},
      {"data beyond the file", patched(8 + 4, 10000)},
      {"size beyond the file", patched(8 + 8, 10000)},
      {"offset + size wraps", patched(8 + 4, 0xFFFFFFF0)},
      {"name without NUL", [&] { std::string s = good; s[8 + 24 + 3] = 'x'; return s; }()},
  };
  int n = 0;
  // Each case gets an archive name of its own, so one refusal cannot affect the next. Both entries
  // are requested because one bad record has to refuse the whole archive, even when the record of
  // "b" is intact.
  for (const Case& c : cases) {
    std::string folder = "d" + std::to_string(n++);
    WriteNative(game + "/" + folder + ".bin", c.image);
    EXPECT_FALSE(packs.Lookup((folder + "/a").c_str())) << c.what;
    EXPECT_FALSE(packs.Lookup((folder + "/b").c_str())) << c.what;
  }
  EXPECT_EQ(packs.packCount, 0);
}

TEST_F(Packs, DamagedEntryDataGivesTheUnpackMessage) {
  // The last 5 bytes cover the four checksum bytes and one byte before them. ArchiveImage stores
  // the shortened size, so the tables are consistent and the damage shows only on unpacking.
  std::string block = Hzc1Of(std::string(5000, 'k'));
  block.resize(block.size() - 5);
  WriteNative(game + "/cut.bin", ArchiveImage({{"e", block}}));
  EXPECT_EQ(RaisedMessage<HException>([&] { packs.Load("cut/e"); }), kMsgUnpackFailed);
}

TEST(PackManager, WithoutFolderUsesTheCurrentOne) {
  HPackManager packs;
  EXPECT_FALSE(packs.Lookup("etc/passwd"));  // never "/etc/passwd"
  EXPECT_STREQ(packs.Folder(), ".");
}
