// The game save image: its header fields, the date field, the end marker, a round trip of a
// busy machine, and the refusal of truncated, damaged, foreign and oversized images with
// nothing changed.
#include <cstring>
#include <string>

#include "save_fixture.h"
#include "save/save_slots.h"

namespace savetest {
namespace {

// A machine with a text and an array in variables, a tinted picture on a sprite, a colour, a
// running timer, a thread waiting a second and thread 0 counting ticks; an alpha, a move and
// a rotation motion running, parts on the picture cross-fading to another frame.
const char kBusyGame[] = R"(
title "save test";
system_variables 18;
global counter = 0, label, list, waited = 0;
function waiter() { ThreadWait(1000); waited = 1; }
function main() {
  label = "ab" + "cd";
  list[3] = label;
  list[7] = 42;
  GraphLoad(0, "cg/a");
  GraphRGB(0, 50, 100, 150);
  PrimSetSprt(1, 0, 10, 20);
  PrimGroupIn(1, 0);
  ColorSet(3, 1, 2, 3, 4);
  TimerSet(2, 500);
  ThreadStart(1, &waiter);
  MotionAlpha(1, 0, 255, 2000, 0);
  MotionMove(1, 10, 20, 300, 200, 3000, 1, false);
  MotionMoveR(1, 0, 3600, 4000, 1, false);
  PartsLoad(2, "cg/p");
  PartsAssign(2, 0);
  PartsSelect(2, 0);
  PartsMotion(2, 2, 3000);
  while (true) { counter += 1; ThreadNext(); }
}
)";

struct SaveImage : ::testing::Test {
  TempDir dir;
  Bytes image;
  std::unique_ptr<Machine> m;
  void SetUp() override {
    WriteBytes(dir.path() / "cg" / "a", Picture(4, 3, 0x80402010u));
    WriteBytes(dir.path() / "cg" / "p", PartsData(2, 2, 3, 1, 1));
    image = Compile(dir.path(), kBusyGame);
    m = std::make_unique<Machine>(dir.path(), image);
    m->Ticks(5);
  }
  int32_t Counter() { return m->sys().variables[0].i; }
};

// The caption and comment fields: exactly their sizes, zero-filled, no terminator when full,
// cut at a byte count even inside a two-byte character; sections 1 and 2 hold them whole.
TEST_F(SaveImage, CaptionAndCommentFields) {
  const std::string kana = Cp932("あ");  // two bytes
  struct Case {
    std::string caption, comment;
  } cases[] = {
      {"", ""},
      {"A", "B"},
      {std::string(24, 'c'), std::string(16, 'd')},
      {std::string(30, 'e'), std::string(20, 'f')},
      {std::string(23, 'g') + kana, std::string(15, 'h') + kana},
  };
  for (const Case& c : cases) {
    HValue args[2] = {m->sys().NewText(c.caption.c_str()), m->sys().NewText(c.comment.c_str())};
    m->sys().SaveName(args);
    m->sys().Release(args[0]);
    m->sys().Release(args[1]);
    const Bytes b = m->Image();
    std::string field(24, '\0'), want = c.caption.substr(0, 24);
    std::memcpy(field.data(), b.data(), 24);
    want.resize(24, '\0');
    EXPECT_EQ(field, want) << c.caption;
    std::string cfield(16, '\0'), cwant = c.comment.substr(0, 16);
    std::memcpy(cfield.data(), b.data() + 24, 16);
    cwant.resize(16, '\0');
    EXPECT_EQ(cfield, cwant) << c.comment;
    // Section 1 follows the variables: a signed 16-bit length with the NUL, then the text.
    const size_t at = 56 + 8 * size_t(m->sys().gameVariableCount);
    const int16_t length = int16_t(b[at] | (b[at + 1] << 8));
    if (c.caption.empty()) {
      EXPECT_LE(length, 1);
    } else {
      ASSERT_EQ(length, int16_t(c.caption.size() + 1));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at + 2])), c.caption);
    }
  }
}

TEST_F(SaveImage, DateFieldAndEndMarker) {
  SetSaveDateSource([] { return HSaveDate{2004, 7, 5, 9, 3}; });
  m->sys().SerializeGame();
  SetSaveDateSource(nullptr);
  const HByteBuffer& b = m->sys().saveBuffer;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data + 40), 16), "2004/07/05 09:03");
  ASSERT_GE(b.size, 10);
  const uint8_t end[10] = {8, 0, 'S', 'a', 'v', 'e', 'E', 'n', 'd', 0};
  EXPECT_EQ(std::memcmp(b.data + b.size - 10, end, 10), 0);
  EXPECT_EQ(b.size, b.position);
}

TEST_F(SaveImage, TwoSavesAMinuteApartDifferOnlyInTheDate) {
  SetSaveDateSource([] { return HSaveDate{2026, 12, 21, 13, 59}; });
  m->sys().SerializeGame();
  const Bytes first(m->sys().saveBuffer.data, m->sys().saveBuffer.data + m->sys().saveBuffer.size);
  SetSaveDateSource([] { return HSaveDate{2026, 12, 21, 14, 0}; });
  m->sys().SerializeGame();
  SetSaveDateSource(nullptr);
  const Bytes second(m->sys().saveBuffer.data, m->sys().saveBuffer.data + m->sys().saveBuffer.size);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    if (i < 40 || i >= 56) {
      ASSERT_EQ(first[i], second[i]) << "byte " << i;
    }
  }
  EXPECT_NE(std::memcmp(first.data() + 40, second.data() + 40, 16), 0);
}

// Saved, changed, restored: every section comes back (the image of the restored state is
// the saved image), the picture is reloaded and tinted, and the machine goes on from there.
TEST_F(SaveImage, RestoreBringsBackEverySection) {
  const Bytes saved = m->Image();
  const int32_t at = Counter();
  const uint32_t pixel = m->sys().scene.graphs[0].pixels[0];
  m->Ticks(70);  // past the waiter's second, the timer's end
  EXPECT_EQ(m->sys().variables[3].i, 1);
  m->sys().scene.graphs[0].FreeSurface();
  m->sys().scene.colors[3] = 0;
  ASSERT_TRUE(m->Restore(saved));
  EXPECT_TRUE(m->box->errors.empty());
  EXPECT_EQ(m->Image(), saved);
  EXPECT_EQ(Counter(), at);
  ASSERT_TRUE(m->sys().scene.graphs[0].allocated);
  EXPECT_EQ(m->sys().scene.graphs[0].pixels[0], pixel);
  m->Ticks(3);
  EXPECT_EQ(Counter(), at + 3);
  EXPECT_EQ(m->sys().variables[3].i, 0);  // the waiter is waiting again
}

// Motions and parts come back running; rotation motions are not part of a save and carry on
// as they were; a dissolve in progress is cancelled.
TEST_F(SaveImage, MotionsAndPartsComeBackRotationsCarryOn) {
  const Bytes saved = m->Image();
  const HPrim prim = m->sys().scene.prims[1];
  ASSERT_TRUE(m->sys().parts[2].HasFrames());
  m->Ticks(40);
  const HRotationMotions rotation = m->sys().motions.rotation;
  HValue none[2] = {HValue::Int(1), HValue::False()};
  m->sys().PartsLoad(none);  // the parts released, its motion stopped
  m->sys().transitions.dissolveState = HTransitions::FadingIn;
  ASSERT_TRUE(m->Restore(saved));
  EXPECT_EQ(m->Image(), saved);
  EXPECT_EQ(std::memcmp(&m->sys().motions.rotation, &rotation, sizeof rotation), 0);
  EXPECT_EQ(m->sys().transitions.dissolveState, HTransitions::Idle);
  EXPECT_TRUE(m->sys().parts[2].HasFrames());
  EXPECT_EQ(m->sys().scene.prims[1].x, prim.x);
  // The parts' current frame is written into the reloaded picture.
  const uint32_t* pixels = m->sys().scene.graphs[0].pixels;
  EXPECT_EQ(pixels[1 * 4 + 1], 0x20202020u);
  m->Ticks(10);
  EXPECT_NE(m->sys().scene.prims[1].x, prim.x);  // the move motion goes on
}

// A window that counts the frames it is shown.
struct CountingWindow : HHiddenWindow {
  int frames = 0;
  void Present(const uint32_t*, int, int, int) override { ++frames; }
};

// The restore is hidden by a fade out and in (600 ms each, drawn frame by frame); with Ctrl
// held each ends on its first frame.
TEST_F(SaveImage, RestoreFadeAndCtrl) {
  CountingWindow window;
  const Bytes saved = m->Image();
  m->app->window = &window;
  ASSERT_TRUE(m->Restore(saved));
  EXPECT_GE(window.frames, 2 * (600 / 16));
  EXPECT_EQ(m->sys().transitions.loadFadeState, HTransitions::Idle);
  window.frames = 0;
  m->app->input.KeyDown(kVkControl, 1);
  ASSERT_TRUE(m->Restore(saved));
  EXPECT_EQ(window.frames, 2);
  m->app->input.KeyUp(kVkControl);
  // A refused image shows no fade at all.
  window.frames = 0;
  EXPECT_FALSE(m->Restore(Bytes(saved.begin(), saved.end() - 3)));
  EXPECT_EQ(window.frames, 0);
  m->app->window = nullptr;
}

// A graph record with "not allocated" leaves the live graph as it is.
TEST_F(SaveImage, UnallocatedGraphRecordKeepsTheLiveGraph) {
  const Bytes saved = m->Image();  // graph 5 not allocated
  m->sys().scene.graphs[5].LoadVisual(m->app->packs, "cg/a");
  ASSERT_TRUE(m->Restore(saved));
  EXPECT_TRUE(m->sys().scene.graphs[5].allocated);
}

// Where the graph table starts in an image of this machine.
size_t GraphTableOffset(const Bytes& b, int32_t n) {
  size_t at = 56 + 8 * size_t(n);
  for (int s = 0; s < 2; ++s) at += 2 + size_t(int16_t(b[at] | (b[at + 1] << 8)));
  at += 8 * HThread::kSavedSize;
  // Text pool: count, 128 strings, 256 + 256 bytes.
  at += 4;
  for (int i = 0; i < 128; ++i) at += 2 + size_t(std::max<int16_t>(0, int16_t(b[at] | (b[at + 1] << 8))));
  at += 512;
  at += 4;  // array pool
  for (int i = 0; i < 256; ++i) {
    int32_t count;
    std::memcpy(&count, &b[at + 4], 4);
    at += 16 + 12 * size_t(count);
  }
  at += 1024;
  at += 16 * HTimer::kSavedSize;
  at += 1024;  // colours
  return at;
}

// Every damaged, truncated or foreign image is refused with an error box and changes
// nothing: the state's own image is the same before and after.
TEST_F(SaveImage, RefusedImagesChangeNothing) {
  const Bytes good = m->Image();
  const size_t graphs = GraphTableOffset(good, m->sys().gameVariableCount);
  ASSERT_EQ(good[graphs], 1);  // graph 0 is allocated, from a file
  // 256 blank graphs of 32767 × 32767 in place of the table.
  Bytes huge(good.begin(), good.begin() + long(graphs));
  for (int g = 0; g < 256; ++g) huge.insert(huge.end(), {1, 0, 0xFF, 0x7F, 0xFF, 0x7F});
  Bytes missing = good;  // graph 0 names a picture that is not there
  missing[graphs + 4] = 'Z';
  Bytes missingParts = good;  // parts 2 names data that is not there
  {
    const std::string name = "cg/p";
    auto at = std::search(missingParts.begin() + long(graphs), missingParts.end(), name.begin(), name.end());
    ASSERT_NE(at, missingParts.end());
    at[3] = 'q';
  }
  // Sound channel 0 names a sound that is not there. The sound section is the 36 records of
  // 4 bytes (nothing loaded) before the Ctrl mask and the end marker.
  Bytes missingSound = good;
  {
    const size_t channel0 = good.size() - 11 - 36 * 4;
    missingSound[channel0 + 3] = 2;  // loaded
    const Bytes name = {8, 0, 's', 'e', '/', 'n', 'o', 'n', 'e', 0, 0, 1, 1};  // silent, playing, restart
    missingSound.insert(missingSound.begin() + long(channel0 + 4), name.begin(), name.end());
  }
  Bytes marker = good;
  marker[marker.size() - 2] = 'x';
  Bytes longer = good;
  longer.push_back(0);
  Bytes random(good.size());
  for (size_t i = 0; i < random.size(); ++i) random[i] = uint8_t(i * 2654435761u >> 13);
  // An image of another script: one game variable more.
  std::string foreignSource = kBusyGame;
  foreignSource.replace(foreignSource.find("waited = 0"), 10, "waited = 0, extra");
  TempDir other;
  WriteBytes(other.path() / "cg" / "a", Picture(4, 3, 0x80402010u));
  WriteBytes(other.path() / "cg" / "p", PartsData(2, 2, 3, 1, 1));
  Machine foreignMachine(other.path(), Compile(other.path(), foreignSource));
  foreignMachine.Ticks(5);
  const Bytes foreign = foreignMachine.Image();
  theApp = m->app.get();

  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;  // a part of the second line of the box
  } cases[] = {
      {"empty", {}, "データが途中で終わっています"},
      {"header only", Bytes(good.begin(), good.begin() + 56), "データが途中で終わっています"},
      {"cut in the threads", Bytes(good.begin(), good.begin() + 2000), "データが途中で終わっています"},
      {"cut in the graphs", Bytes(good.begin(), good.begin() + long(graphs) + 3), "データが途中で終わっています"},
      {"last byte missing", Bytes(good.begin(), good.end() - 1), ""},
      {"a byte too many", longer, "セーブデータの終わりが見つかりません"},
      {"end marker changed", marker, "セーブデータの終わりが見つかりません"},
      {"random bytes", random, ""},
      {"another script's save", foreign, ""},
      {"huge blank graphs", huge, "セーブデータのグラフィックが大きすぎます"},
      {"missing picture", missing, "のオープンに失敗しました"},
      {"missing parts data", missingParts, "のオープンに失敗しました"},
      {"missing sound", missingSound, "se/noneのオープンに失敗しました"},
  };
  m->Ticks(2);
  for (const Case& c : cases) {
    const Bytes before = m->Image();
    const int32_t counter = Counter();
    m->Answers({});
    EXPECT_FALSE(m->Restore(c.bytes)) << c.name;
    ASSERT_EQ(m->box->errors.size(), 1u) << c.name;
    EXPECT_EQ(m->box->errors[0].rfind("このセーブデータは壊れているか", 0), 0u) << m->box->errors[0];
    EXPECT_NE(m->box->errors[0].find(c.reason), std::string::npos) << c.name << ": " << m->box->errors[0];
    EXPECT_EQ(m->Image(), before) << c.name;
    m->Ticks(1);
    EXPECT_EQ(Counter(), counter + 1) << c.name;
  }
}

}  // namespace
}  // namespace savetest
