/*
 * Checks how HHeapBlock unpacks "hzc1" blocks in memory, packs them to files and reads them back,
 * and how it reads and writes plain files. Small helpers build the input: zlib compresses the
 * data, a 12-byte header and an optional prefix go in front, and the result is copied into a heap
 * block. Errors arrive as exceptions thrown by pointer, so whoever catches one must delete it.
 * Tests that touch the disk work in a temporary folder of their own.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>

#include "res/exception.h"
#include "res/heap.h"
#include "res/messages.h"
#include "res_test_util.h"

namespace {

// The copy is skipped for empty input because memcpy must not be given a null pointer, even for
// zero bytes.
HHeapBlock BlockOf(const std::string& bytes) {
  HHeapBlock b;
  b.Resize(int32_t(bytes.size()));
  if (!bytes.empty()) std::memcpy(b.data, bytes.data(), bytes.size());
  return b;
}

std::string BytesOf(const HHeapBlock& b) { return std::string(reinterpret_cast<const char*>(b.data), size_t(b.size)); }

// compressBound gives the worst-case size for the buffer; compress2 then replaces size with the
// real length, and the string is cut to it.
std::string ZlibStream(const std::string& data, int level = 9) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), level);
  out.resize(size);
  return out;
}

// Layout: magic at 0, unpacked size U at 4, prefix length P at 8, prefix from 12, then the stream.
// U counts only what the stream inflates to, so "PRE" with a 5020-byte text has U = 5020 and P =
// 3. The default ~0u means the true prefix length; another value forges the field.
std::string Hzc1(uint32_t unpacked, const std::string& prefix, const std::string& stream, uint32_t prefixField = ~0u) {
  std::string out = "hzc1";
  PutLe32(out, unpacked);
  PutLe32(out, prefixField == ~0u ? uint32_t(prefix.size()) : prefixField);
  return out + prefix + stream;
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated; zlib can hardly
// shrink them.
std::string Noise(size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

std::string Unpacked(const std::string& block) {
  HHeapBlock src = BlockOf(block), dst;
  dst.Unpack(src);
  return BytesOf(dst);
}

}  // namespace

// Short blocks and blocks without the magic are plain data, taken over without a copy.
TEST(Unpack, PlainBlocksAreTakenOver) {
  // The first case has the magic but is 11 bytes long, one short of a header. Its explicit length
  // keeps the zero bytes, at which a plain literal would end.
  const std::string cases[] = {std::string("hzc1\0\0\0\0\0\0\0", 11), "hzc2\x01\0\0\0\0\0\0\0", "x", ""};
  for (const std::string& bytes : cases) {
    HHeapBlock src = BlockOf(bytes), dst;
    // The target already holds memory, so the takeover has to replace it.
    dst.Resize(5);
    uint8_t* memory = src.data;
    dst.Unpack(src);
    EXPECT_EQ(dst.data, memory);
    EXPECT_EQ(BytesOf(dst), bytes);
    // The source must let go of the memory, or two blocks would own it.
    EXPECT_EQ(src.data, nullptr);
    EXPECT_EQ(src.size, 0);
  }
}

TEST(Unpack, ValidBlocks) {
  const std::string text = "the quick brown fox " + std::string(5000, 'z');
  const std::string noise = Noise(3000);
  struct Case {
    std::string block, expected;
  } cases[] = {
      {Hzc1(uint32_t(text.size()), "", ZlibStream(text)), text},
      {Hzc1(uint32_t(text.size()), "PRE", ZlibStream(text)), "PRE" + text},
      {Hzc1(uint32_t(noise.size()), "", ZlibStream(noise, 0)), noise},  // stream longer than U
      {Hzc1(0, "", ZlibStream("")), ""},
      {Hzc1(0, "only", ZlibStream("")), "only"},
      {Hzc1(uint32_t(text.size()), "", ZlibStream(text) + "trailing"), text},  // bytes after the end are ignored
  };
  for (const Case& c : cases) EXPECT_EQ(Unpacked(c.block), c.expected);
}

// Every damaged block gives the unpack message; none is read past (ASan checks).
TEST(Unpack, DamagedBlocksRaise) {
  const std::string text(4000, 'q');
  const std::string stream = ZlibStream(text);
  std::string corrupt = stream;
  // XOR with a non-zero mask always changes the byte.
  corrupt[corrupt.size() / 2] ^= 0x55;
  // A zlib stream ends with the Adler-32 of the unpacked data. Changing its last byte leaves the
  // compressed data intact, so only the checksum can reveal the damage.
  std::string badAdler = stream;
  badAdler.back() ^= 1;
  // The sizes 3999 and 4001 miss the true 4000 by one on either side. A prefix length of
  // 0xFFFFFFF0 is -16 as a signed number, and adding 4000 in 32 bits wraps to 3984, which looks
  // harmless. Deflate reaches about 1032:1 at best, so 0x40000000 bytes would need a stream of
  // over a million bytes.
  const std::string cases[] = {
      Hzc1(uint32_t(text.size()), "", stream.substr(0, stream.size() / 2)),  // cut short
      Hzc1(uint32_t(text.size()), "", ""),                                    // no stream at all
      Hzc1(uint32_t(text.size() - 1), "", stream),                            // inflates to more than U
      Hzc1(uint32_t(text.size() + 1), "", stream),                            // ends before U bytes
      Hzc1(uint32_t(text.size()), "", stream, 100000),                        // prefix beyond the block
      Hzc1(uint32_t(text.size()), "", stream, 0xFFFFFFF0),
      Hzc1(0x7FFFFFF0, "", stream),                                           // U + P beyond 32 bits / ratio
      Hzc1(0x40000000, "", stream),
      Hzc1(uint32_t(text.size()), "", corrupt),
      Hzc1(uint32_t(text.size()), "", badAdler),
      Hzc1(uint32_t(text.size()), "", "garbage!"),
  };
  for (const std::string& block : cases) {
    try {
      Unpacked(block);
      ADD_FAILURE() << "accepted damaged block " << (&block - cases);
    } catch (HException* e) {
      EXPECT_STREQ(e->message, kMsgUnpackFailed);
      delete e;
    }
  }
}

// A caller that knows the size it can use gives it as the limit: a block whose header gives
// more (prefix included) is refused before anything is allocated or inflated.
TEST(Unpack, TheCallersLimitIsCheckedBeforeInflating) {
  const std::string text(5000, 't');
  const std::string block = Hzc1(uint32_t(text.size()), "PRE", ZlibStream(text));
  struct Case {
    int64_t limit;
    // U + P is 5000 + 3, so 5003 just fits and 5002 is one short. Zero is a real limit here, not a
    // sign for none.
    bool accepted;
  } cases[] = {{5003, true}, {1 << 20, true}, {5002, false}, {0, false}};
  for (const Case& c : cases) {
    HHeapBlock src = BlockOf(block), dst;
    try {
      dst.Unpack(src, c.limit);
      EXPECT_TRUE(c.accepted) << c.limit;
      EXPECT_EQ(BytesOf(dst), "PRE" + text);
    } catch (HException* e) {
      EXPECT_FALSE(c.accepted) << c.limit;
      EXPECT_STREQ(e->message, kMsgUnpackFailed);
      EXPECT_EQ(dst.size, 0) << "allocated before the refusal";
      delete e;
    }
  }
}

TEST(PackToFile, RoundTripsWithAndWithoutPrefix) {
  TempDir dir;
  // Noise followed by a long run exercises both poorly and highly compressible data.
  const std::string image = Noise(200000, 7) + std::string(300000, '\x10');
  struct Case {
    std::string data, prefix;
  } cases[] = {{image, ""}, {image, "HEADER-BYTES"}, {"", ""}, {"", "P"}, {Noise(70000, 3), ""}};
  for (const Case& c : cases) {
    HHeapBlock src = BlockOf(c.data);
    const std::string path = dir / "packed.hzc";
    src.PackToFile(path.c_str(), c.prefix.data(), int32_t(c.prefix.size()));
    const std::string file = ReadNative(path);
    // Stops the test before substr(12) could throw on a file shorter than the header.
    ASSERT_GE(file.size(), 12u + c.prefix.size());
    EXPECT_EQ(file.substr(0, 4), "hzc1");
    EXPECT_EQ(file.substr(12, c.prefix.size()), c.prefix);
    HHeapBlock back;
    back.ReadPacked(path.c_str());
    EXPECT_EQ(BytesOf(back), c.prefix + c.data);
  }
}

// The stream is what zlib's own level-9 compress2 produces: same settings.
TEST(PackToFile, StreamMatchesZlibLevel9) {
  TempDir dir;
  const std::string data = "abcabcabc" + Noise(1000) + std::string(2000, 'a');
  HHeapBlock src = BlockOf(data);
  src.PackToFile((dir / "x").c_str(), nullptr, 0);
  // With no prefix the stream starts right after the 12 header bytes.
  EXPECT_EQ(ReadNative(dir / "x").substr(12), ZlibStream(data, 9));
}

TEST(FileIo, WriteFileOverLongerFileTruncates) {
  TempDir dir;
  const std::string path = dir / "save.bin";
  // Without truncation the file would stay 1000 bytes long, with "short" over its first five.
  WriteNative(path, std::string(1000, 'L'));
  HHeapBlock b = BlockOf("short");
  b.WriteFile(path.c_str());
  EXPECT_EQ(ReadNative(path), "short");
  // No temporary file is left beside it.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(FileIo, ReadRanges) {
  TempDir dir;
  const std::string path = dir / "f";
  WriteNative(path, "0123456789");
  // For {8, 4} only bytes 8 and 9 exist, yet the block keeps the requested size of 4. An offset
  // beyond the end, as in {20, 0}, gives an empty block and no error.
  struct Case {
    int32_t offset, size;
    std::string expected;
  } cases[] = {
      {0, 0, "0123456789"},
      {3, 4, "3456"},
      {7, 0, "789"},                            // size 0: to the end of the file
      {8, 4, std::string("89\0\0", 4)},         // past the end: the rest is cleared
      {20, 0, ""},
  };
  for (const Case& c : cases) {
    HHeapBlock b;
    b.ReadFileRange(path.c_str(), c.offset, c.size);
    EXPECT_EQ(BytesOf(b), c.expected) << c.offset << "," << c.size;
  }
  HHeapBlock whole;
  whole.ReadFile(path.c_str());
  EXPECT_EQ(whole.size, 10);
  EXPECT_TRUE(HHeapBlock::FileExists(path.c_str()));
  EXPECT_FALSE(HHeapBlock::FileExists((dir / "none").c_str()));
  EXPECT_FALSE(HHeapBlock::FileExists(dir.path().c_str()));  // a folder is not a file
  auto reader = HHeapBlock::OpenForReading(path.c_str());
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Size(), 10);
}

TEST(FileIo, FailuresRaiseWithThePath) {
  TempDir dir;
  const std::string missing = dir / "missing";
  HHeapBlock b;
  try {
    b.ReadFile(missing.c_str());
    ADD_FAILURE();
  } catch (HFileException* e) {
    char expected[128];
    // The message constant is a printf format that takes the path.
    std::snprintf(expected, sizeof expected, kMsgFileOpenFailed, missing.c_str());
    EXPECT_STREQ(e->message, expected);
    delete e;
  }
  // WriteFile does not create missing parent folders, so this target cannot be opened.
  const std::string badTarget = dir / "no/such/folder/file";
  try {
    b.WriteFile(badTarget.c_str());
    ADD_FAILURE();
  } catch (HFileException* e) {
    char expected[128];
    std::snprintf(expected, sizeof expected, kMsgFileCreateFailed, badTarget.c_str());
    EXPECT_STREQ(e->message, expected);
    delete e;
  }
  // Only the raising is checked here, not the text; an exception of an unrelated type would escape
  // the helper and fail the test.
  EXPECT_NE(RaisedMessage<HFileException>([&] { b.ReadPacked(missing.c_str()); }), "<none>");
}
