// The system save file: its unpacked layout and length, a write and a read on a fresh
// machine, and the refusal of a file of the wrong length or one that does not unpack (told in
// a box, kept as save000.bin.bad or the next free numbered name, the game starting as on a
// first run).
#include <chrono>
#include <cstring>
#include <string>

#include "res/heap.h"
#include "save/system_save.h"
#include "save_fixture.h"

namespace savetest {
namespace {

const char kGame[] = R"(
title "system save";
system_variables 20;
function main() { while (true) ThreadNext(); }
)";

constexpr int kM = 20;

struct SystemSave : ::testing::Test {
  TempDir dir;
  Bytes image;
  void SetUp() override { image = Compile(dir.path(), kGame); }
  fs::path File() const { return dir.path() / "save000.bin"; }
  Bytes Unpacked() const {
    HHeapBlock block;
    block.ReadPacked(File().string().c_str());
    return Bytes(block.data, block.data + block.size);
  }
};

TEST_F(SystemSave, LayoutAndLength) {
  {
    Machine m(dir.path(), image);
    HSystem& s = m.sys();
    s.configurationSet = true;
    s.SetSystemVariable(3, 77);
    s.variables[s.gameVariableCount + kM - 1] = HValue::True();
    m.app->startFullScreen = true;
    s.readText[0] = 0x81;
    s.readText[kReadTextBytes - 1] = 0x18;
    s.SetFlag(0, true);
    s.SetFlag(2047, true);
    m.app->characters.characterSettings[1] = CharacterRecord{80, 10, 20, 30};  // volume, R, G, B
    s.WriteSystemSave();
  }
  const Bytes u = Unpacked();
  ASSERT_EQ(u.size(), size_t(524677 + 8 * kM));
  EXPECT_EQ(int32_t(SystemSaveSize(kM)), 524677 + 8 * kM);
  EXPECT_EQ(u[0], 1);
  EXPECT_EQ(u[4 + 8 * 3], uint8_t(HValueType::Int));
  int32_t v;
  std::memcpy(&v, &u[4 + 8 * 3 + 4], 4);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(u[4 + 8 * (kM - 1)], uint8_t(HValueType::True));
  const size_t fullScreen = 4 + 8 * kM, marks = fullScreen + 1, flags = marks + kReadTextBytes;
  EXPECT_EQ(u[fullScreen], 1);
  EXPECT_EQ(u[marks], 0x81);
  EXPECT_EQ(u[marks + kReadTextBytes - 1], 0x18);
  EXPECT_EQ(u[flags], 0x01);
  EXPECT_EQ(u[flags + 255], 0x80);
  EXPECT_EQ(flags + 256 + 128, u.size());
  // Character records: B, G, R, volume, the reverse of their order in memory.
  const size_t character1 = flags + 256 + 4;
  EXPECT_EQ(Bytes(u.begin() + long(character1), u.begin() + long(character1) + 4), (Bytes{30, 20, 10, 80}));

  // A fresh machine reads it all back.
  Machine again(dir.path(), image);
  HSystem& s = again.sys();
  EXPECT_TRUE(s.configurationSet);
  EXPECT_EQ(s.GetSystemVariable(3), 77);
  EXPECT_TRUE(again.app->startFullScreen);
  EXPECT_EQ(s.readText[0], 0x81);
  EXPECT_TRUE(s.GetFlag(0) && s.GetFlag(2047) && !s.GetFlag(1));
  const CharacterRecord& c = again.app->characters.characterSettings[1];
  EXPECT_EQ(c.volume, 80);
  EXPECT_EQ(c.red, 10);
  EXPECT_EQ(c.green, 20);
  EXPECT_EQ(c.blue, 30);
}

// A run that changes nothing leaves the file as it is (not packed and written again); a
// changed state, a file changed or removed meanwhile, is written.
TEST_F(SystemSave, AnUnchangedStateIsNotWrittenAgain) {
  {
    Machine m(dir.path(), image);
    m.sys().SetSystemVariable(3, 77);
    m.sys().WriteSystemSave();
  }
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  auto run = [&](auto change) {
    fs::last_write_time(File(), old);
    Machine m(dir.path(), image);
    change(m);
    m.sys().WriteSystemSave();
    m.sys().WriteSystemSave();  // a second write of the same state, as after a dialog's save
  };
  run([](Machine&) {});
  EXPECT_EQ(fs::last_write_time(File()), old) << "the same state is not written again";
  run([](Machine& m) { m.sys().SetFlag(5, true); });
  EXPECT_NE(fs::last_write_time(File()), old);
  EXPECT_EQ(Unpacked()[4 + 8 * kM + 1 + kReadTextBytes], 0x20) << "flag 5 written";
  // Another writer put different bytes there while the game ran: this run's state wins.
  {
    fs::last_write_time(File(), old);
    Machine m(dir.path(), image);
    const Bytes first = Unpacked();
    m.sys().SetFlag(5, true);  // the flag it was loaded with
    Machine other(dir.path(), image);
    other.sys().SetSystemVariable(3, 5);
    other.sys().WriteSystemSave();
    m.sys().WriteSystemSave();
    EXPECT_EQ(Unpacked(), first);
  }
  fs::remove(File());
  {
    Machine m(dir.path(), image);
    m.sys().WriteSystemSave();
  }
  EXPECT_TRUE(fs::exists(File())) << "a removed file is written again";
}

TEST_F(SystemSave, FirstRunHasNone) {
  Machine m(dir.path(), image);
  EXPECT_FALSE(m.sys().configurationSet);
  EXPECT_FALSE(m.app->startFullScreen);
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_TRUE(m.box->errors.empty());
}

// A file of another length (another script's M), one that does not inflate, one with a
// value no machine writes: one information box tells the player what happened and where the
// file went, standard error has the reason, the game starts as on a first run, and the file's
// bytes are kept beside it (moved aside, so the next start is a first run without a box).
TEST_F(SystemSave, DamagedFileIsKeptAsBadAndIgnored) {
  {
    Machine m(dir.path(), image);
    m.sys().configurationSet = true;
    m.sys().WriteSystemSave();
  }
  const Bytes good = ReadBytes(File());
  HHeapBlock plain;
  plain.Resize(100);
  std::memset(plain.data, 1, 100);
  HHeapBlock shortPacked;
  plain.PackTo(shortPacked, nullptr, 0);
  Bytes wrongLength(shortPacked.data, shortPacked.data + shortPacked.size);
  Bytes broken = good;
  broken.resize(broken.size() / 2);
  // A whole block whose stream is damaged in the middle: it does not inflate.
  Bytes corrupt = good;
  for (size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 64; ++i) corrupt[i] ^= 0x5A;
  // A system variable of an unknown type.
  Bytes badValue;
  {
    HHeapBlock raw;
    raw.ReadPacked(File().string().c_str());
    raw.data[4] = 0x7F;
    HHeapBlock packed;
    raw.PackTo(packed, nullptr, 0);
    badValue.assign(packed.data, packed.data + packed.size);
  }
  const fs::path kept = dir.path() / "save000.bin.bad";
  for (const Bytes& damaged : {wrongLength, broken, corrupt, badValue, Bytes{'x', 'y'}}) {
    WriteBytes(File(), damaged);
    fs::remove(kept);
    testing::internal::CaptureStderr();
    Machine m(dir.path(), image);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("save000.bin"), std::string::npos) << err;
    EXPECT_NE(err.find("first run"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    ASSERT_EQ(m.box->infos.size(), 1u) << err;
    EXPECT_EQ(m.box->infos[0],
              "システムセーブデータが壊れているか、このゲームのものではないため、読み込めませんでした。\n"
              "設定、フラグ、既読の記録は最初の起動と同じ状態から始まります。\n"
              "元のファイルは次の名前で残してあります：\n" + kept.string());
    EXPECT_TRUE(m.box->errors.empty());
    EXPECT_FALSE(m.sys().configurationSet);
    EXPECT_EQ(ReadBytes(kept), damaged);
    EXPECT_FALSE(fs::exists(File()));
  }
  // The next start is a plain first run.
  Machine again(dir.path(), image);
  EXPECT_TRUE(again.box->infos.empty());
}

// A name already taken keeps its bytes: the next refused file goes to ".bad.1", then ".bad.2".
TEST_F(SystemSave, AnEarlierKeptFileIsNeverReplaced) {
  const fs::path bad = dir.path() / "save000.bin.bad";
  WriteBytes(bad, Bytes{'o', 'l', 'd'});
  fs::create_directories(dir.path() / "save000.bin.bad.1");  // taken too, by a folder
  for (const char* suffix : {".2", ".3"}) {
    const Bytes damaged{'x', uint8_t(suffix[1])};
    WriteBytes(File(), damaged);
    testing::internal::CaptureStderr();
    Machine m(dir.path(), image);
    testing::internal::GetCapturedStderr();
    const fs::path kept = dir.path() / (std::string("save000.bin.bad") + suffix);
    ASSERT_EQ(m.box->infos.size(), 1u);
    EXPECT_NE(m.box->infos[0].find(kept.string()), std::string::npos) << m.box->infos[0];
    EXPECT_EQ(ReadBytes(kept), damaged);
  }
  EXPECT_EQ(ReadBytes(bad), (Bytes{'o', 'l', 'd'}));
  EXPECT_TRUE(fs::is_directory(dir.path() / "save000.bin.bad.1"));
}

// With no free name left the refused file stays where it is, the box says so, and the run
// never writes the system save over it: its bytes are not lost either.
TEST_F(SystemSave, AFileThatCannotBeMovedAsideIsNeverWrittenOver) {
  WriteBytes(dir.path() / "save000.bin.bad", Bytes{'o'});
  for (int n = 1; n < 1000; ++n) WriteBytes(dir.path() / ("save000.bin.bad." + std::to_string(n)), Bytes{'o'});
  const Bytes damaged{'x', 'y'};
  WriteBytes(File(), damaged);
  {
    testing::internal::CaptureStderr();
    Machine m(dir.path(), image);
    ASSERT_EQ(m.box->infos.size(), 1u);
    EXPECT_EQ(m.box->infos[0],
              "システムセーブデータが壊れているか、このゲームのものではないため、読み込めませんでした。\n"
              "設定、フラグ、既読の記録は最初の起動と同じ状態から始まります。\n"
              "元のファイルはそのまま残し、今回の設定などは保存しません：\n" + File().string());
    m.sys().configurationSet = true;
    m.sys().WriteSystemSave();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("not written"), std::string::npos) << err;
    EXPECT_TRUE(m.box->errors.empty());
  }
  EXPECT_EQ(ReadBytes(File()), damaged);
  EXPECT_FALSE(fs::exists(dir.path() / "save000.bin.bad.1000"));
}

// A headless run of tpx prints the box like every other one, and plays on.
TEST_F(SystemSave, AHeadlessRunPrintsTheBoxAndPlaysOn) {
  WriteBytes(File(), Bytes{'x', 'y'});
  const std::string out = (dir.path() / "out.txt").string(), err = (dir.path() / "err.txt").string();
  const std::string cmd = Joined({"'", Engine(), "' --headless --ticks 2 '", dir.path().string(), "' > '", out, "' 2> '", err, "'"});
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const Bytes printed = ReadBytes(out);
  EXPECT_EQ(std::string(printed.begin(), printed.end()),
            "[info] システムセーブデータが壊れているか、このゲームのものではないため、読み込めませんでした。\\n"
            "設定、フラグ、既読の記録は最初の起動と同じ状態から始まります。\\n"
            "元のファイルは次の名前で残してあります：\\n" + (dir.path() / "save000.bin.bad").string() + "\n");
  EXPECT_EQ(ReadBytes(dir.path() / "save000.bin.bad"), (Bytes{'x', 'y'}));
  // The normal end wrote a new system save in its place.
  EXPECT_EQ(Unpacked().size(), size_t(524677 + 8 * kM));
}

TEST_F(SystemSave, FailingWriteIsReported) {
  Machine m(dir.path(), image, (dir.path() / "game.bch" / "saves").string());  // a file in the way
  testing::internal::CaptureStderr();
  m.sys().WriteSystemSave();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("could not be written"), std::string::npos) << err;
  ASSERT_EQ(m.box->errors.size(), 1u);
  EXPECT_NE(m.box->errors[0].find("の作成に失敗しました"), std::string::npos);
}

}  // namespace
}  // namespace savetest
