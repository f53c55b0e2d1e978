// Runs the built tpxtool binary on real folders and checks the archives with the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "platform/file.h"
#include "res/cp932.h"
#include "res/heap.h"
#include "res/pack.h"
#include "res_test_util.h"

namespace fs = std::filesystem;

namespace {

// The path is fixed when the tests are compiled, so the tool has to be built there before they
// run.
const std::string kTool = std::string(TPX_BINARY_DIR) + "/tools/tpxtool/tpxtool";

// popen hands the command to a shell, so each path is put in single quotes. A quote inside closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The status is the tool's exit code, or -1 when it did not exit normally, for example when a
// signal ended it.
struct Result {
  int status;
  std::string out;
};

// Runs tpxtool with the arguments; standard output is captured, standard error discarded.
Result Tool(const std::string& args) {
  // The arguments go in as they are, so callers have to quote any path themselves.
  std::string command = Quote(kTool) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose waits for the tool and returns a wait status, not the exit code, which is why it is
  // taken apart below.
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Keys are paths relative to root with forward slashes, so trees in different places can be
// compared directly. Folders are not recorded, so an empty one makes no difference.
std::map<std::string, std::string> TreeFiles(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = ReadNative(e.path());
  return files;
}

// The seed is fixed, so tests can call Noise(70000) again to get the expected bytes of the file
// instead of keeping a copy.
std::string Noise(size_t n) {
  std::mt19937 rng(5);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

struct ToolTree : ::testing::Test {
  TempDir temp;
  std::string src = temp / "src";
  void SetUp() override {
    // The names mix upper and lower case, nesting and double-byte characters, so that the engine's
    // order differs from plain byte order. One file is empty.
    WriteNative(src + "/Title.png", "title bytes");
    WriteNative(src + "/a/B/c/deep.dat", std::string(20000, 'd'));
    WriteNative(src + "/a/b2/MiXeD.Case", "mixed");
    WriteNative(src + "/背景/夜の街.png", Noise(70000));
    WriteNative(src + "/ソ表/能.txt", "0x5C trail bytes");  // ソ, 表 and 能 end in 0x5C
    WriteNative(src + "/_under", "");
    WriteNative(src + "/Zebra", "z");
  }
};

}  // namespace

TEST_F(ToolTree, CreateListExtractRoundTrip) {
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "--compress" : "plain");
    // Both archives end up in the same game folder under different names, so the second round
    // cannot pick up the first one's entries.
    const std::string archive = temp / (compress ? "game/cdata.bin" : "game/data.bin");
    fs::create_directories(temp / "game");
    ASSERT_EQ(Tool("pack create " + Quote(archive) + " " + Quote(src) + (compress ? " --compress" : "")).status, 0);

    // list: one line an entry, in the engine's order, hzc1 marked.
    Result list = Tool("pack list " + Quote(archive));
    ASSERT_EQ(list.status, 0);
    std::istringstream lines(list.out);
    std::string line;
    std::vector<std::string> names;
    while (std::getline(lines, line)) {
      names.push_back(line.substr(0, line.find('\t')));
      // The mark has to be on every line with --compress, even for the empty file, and on none
      // without it.
      EXPECT_EQ(line.find("\thzc1") != std::string::npos, compress) << line;
    }
    // Letters are compared in lower case, so "_" (0x5F) comes before "a" (0x61) and Title before
    // Zebra. "a/B/c" precedes "a/b2" because "/" (0x2F) is below "2" (0x32). Double-byte names
    // follow the ASCII ones.
    EXPECT_EQ(names, (std::vector<std::string>{"_under", "a/B/c/deep.dat", "a/b2/MiXeD.Case", "Title.png", "Zebra",
                                               "ソ表/能.txt", "背景/夜の街.png"}));

    // extract gives back every file byte for byte.
    const std::string out = temp / (compress ? "out-c" : "out");
    ASSERT_EQ(Tool("pack extract " + Quote(archive) + " " + Quote(out)).status, 0);
    EXPECT_EQ(TreeFiles(out), TreeFiles(src));

    // The engine finds every entry, whatever the case of the request.
    HPackManager packs;
    packs.SetFolder((temp / "game").c_str());
    const std::string stem = compress ? "CDATA/" : "Data/";
    for (const auto& [name, bytes] : TreeFiles(src)) {
      std::string cp932;
      // Names on disk are UTF-8 but the engine is asked in cp932, so the name is converted first.
      ASSERT_TRUE(Utf8ToCp932(name, cp932));
      std::string upper = cp932;  // single-byte letters only: trail bytes are part of their character
      for (size_t i = 0; i < upper.size(); ++i) {
        // Skips the second byte of a double-byte character. It can look like a letter: 83 61
        // turned into 83 41 would be a different character and the request would not match.
        if (IsCp932LeadByte(uint8_t(upper[i]))) ++i;
        else if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = char(upper[i] - 32);
      }
      // The stems CDATA and Data differ in case from cdata.bin and data.bin, so the archive name
      // is matched without regard to case too.
      packs.Load((stem + upper).c_str());
      EXPECT_EQ(std::string(reinterpret_cast<char*>(packs.loaded.data), size_t(packs.loaded.size)), bytes) << name;
      packs.loaded.Resize(0);
    }
  }
}

TEST_F(ToolTree, ExtractNamedEntries) {
  const std::string archive = temp / "x.bin";
  ASSERT_EQ(Tool("pack create " + Quote(archive) + " " + Quote(src) + " --compress").status, 0);
  const std::string out = temp / "named";
  ASSERT_EQ(Tool("pack extract " + Quote(archive) + " " + Quote(out) + " 背景/夜の街.png A/b/C/DEEP.dat").status, 0);
  auto files = TreeFiles(out);
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files["背景/夜の街.png"], Noise(70000));
  EXPECT_EQ(files["a/B/c/deep.dat"], std::string(20000, 'd'));  // the archive's own spelling
  // One name that is not in the archive is enough for a failing exit code.
  EXPECT_NE(Tool("pack extract " + Quote(archive) + " " + Quote(out) + " missing").status, 0);
}

TEST_F(ToolTree, Refusals) {
  // A name cp932 cannot hold, names differing only in case, a bad command line.
  TempDir other;
  WriteNative(other / "emoji/\xF0\x9F\x98\x80.png", "x");
  EXPECT_NE(Tool("pack create " + Quote(temp / "e.bin") + " " + Quote(other / "emoji")).status, 0);
  WriteNative(other / "twins/ab", "1");
  WriteNative(other / "twins/AB", "2");
  // Lookups ignore case, so "ab" and "AB" would be the same entry to the engine and one of them
  // could not be reached.
  EXPECT_NE(Tool("pack create " + Quote(temp / "t.bin") + " " + Quote(other / "twins")).status, 0);
  EXPECT_FALSE(fs::exists(temp / "t.bin"));
  EXPECT_NE(Tool("pack create " + Quote(temp / "m.bin")).status, 0);
  EXPECT_NE(Tool("pack frob").status, 0);
  // An ordinary file instead of an archive: its first four bytes, "titl", would be an entry count
  // far beyond what 11 bytes can hold.
  EXPECT_NE(Tool("pack list " + Quote(src + "/Title.png")).status, 0);
  EXPECT_EQ(Tool("pack --help").status, 0);
  EXPECT_EQ(Tool("hzc1 --help").status, 0);
  EXPECT_NE(Tool("pack list " + Quote(temp / "missing.bin")).status, 0);
}

// Rebuilding an archive inside the folder it packs leaves the old archive out.
TEST_F(ToolTree, OutputInsideTheSourceFolderIsSkipped) {
  const std::string archive = src + "/self.bin";
  ASSERT_EQ(Tool("pack create " + Quote(archive) + " " + Quote(src)).status, 0);
  // Only this second run finds the archive already in the source folder when it starts.
  ASSERT_EQ(Tool("pack create " + Quote(archive) + " " + Quote(src)).status, 0);
  Result list = Tool("pack list " + Quote(archive));
  EXPECT_EQ(list.out.find("self.bin"), std::string::npos);
  EXPECT_NE(list.out.find("Zebra"), std::string::npos);
}

// An archive from elsewhere whose names try to leave the output folder is refused.
TEST_F(ToolTree, ExtractStaysInsideTheOutputFolder) {
  const std::string archive = temp / "evil.bin";
  // ArchiveImage writes names without checking them, which makes such an archive possible here.
  WriteNative(archive, ArchiveImage({{"../escaped", "x"}}));
  EXPECT_NE(Tool("pack extract " + Quote(archive) + " " + Quote(temp / "o")).status, 0);
  // From the output folder "o", "../escaped" would land directly in temp, so that is the place to
  // look.
  EXPECT_FALSE(fs::exists(temp / "escaped"));
  WriteNative(archive, ArchiveImage({{"/abs", "x"}}));
  EXPECT_NE(Tool("pack extract " + Quote(archive) + " " + Quote(temp / "o")).status, 0);
}

// Archives by other tools (any order, any layout of data) extract too.
TEST_F(ToolTree, ExtractsForeignArchives) {
  const std::string archive = temp / "foreign.bin";
  // The entries are out of order, and the last name is cp932 in the archive but must appear as
  // UTF-8 on disk.
  WriteNative(archive, ArchiveImage({{"z/last", "LAST"}, {"A", "first"}, {"\x89\xE6\x91\x9C", "gazou"}}));
  ASSERT_EQ(Tool("pack extract " + Quote(archive) + " " + Quote(temp / "f")).status, 0);
  auto files = TreeFiles(temp / "f");
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"z/last", "LAST"}, {"A", "first"}, {"画像", "gazou"}}));
}

TEST_F(ToolTree, Hzc1PackUnpack) {
  const std::string in = src + "/背景/夜の街.png";
  // The prefix is taken from the front of the input. The three sizes cover no prefix, a short one
  // and the entire 70000-byte file, which leaves nothing for the stream.
  for (int prefix : {0, 16, 70000}) {
    const std::string packed = temp / "p.hzc", back = temp / "back";
    ASSERT_EQ(Tool("hzc1 pack " + Quote(in) + " " + Quote(packed) + " --prefix " + std::to_string(prefix)).status, 0);
    const std::string block = ReadNative(packed);
    EXPECT_EQ(block.substr(0, 4), "hzc1");
    // The prefix is stored uncompressed right after the 12-byte header, and unpacking puts it back
    // in front of the rest.
    EXPECT_EQ(block.substr(12, size_t(prefix)), Noise(70000).substr(0, size_t(prefix)));
    ASSERT_EQ(Tool("hzc1 unpack " + Quote(packed) + " " + Quote(back)).status, 0);
    EXPECT_EQ(ReadNative(back), Noise(70000));
  }
  // One byte more than the input has, so the prefix cannot be filled.
  EXPECT_NE(Tool("hzc1 pack " + Quote(in) + " " + Quote(temp / "q") + " --prefix 70001").status, 0);
  EXPECT_NE(Tool("hzc1 unpack " + Quote(in) + " " + Quote(temp / "q")).status, 0);  // not an hzc1 block
  EXPECT_NE(Tool("hzc1 pack " + Quote(in)).status, 0);
}
