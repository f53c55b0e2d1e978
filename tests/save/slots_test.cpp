// Quick slots, the title snapshot, the save and load functions with their odd arguments, the
// menu commands, the save/load dialog (its texts, OK, the remembered page and entry, Cancel
// writing nothing, replacing a used slot without asking, a failing write) and where saves go.
#include <cstdlib>
#include <string>

#include "app/menu.h"
#include "save/save_dialog.h"
#include "save_fixture.h"

namespace savetest {
namespace {

const char kCounter[] = R"(
title "slots";
global counter = 0;
function main() { while (true) { counter += 1; ThreadNext(); } }
)";

struct Slots : ::testing::Test {
  TempDir dir;
  std::unique_ptr<Machine> m;
  void SetUp() override {
    m = std::make_unique<Machine>(dir.path(), Compile(dir.path(), kCounter));
    m->Ticks(3);
  }
  HSystem& sys() { return m->sys(); }
  int32_t Counter() { return sys().variables[0].i; }
  void Call(void (HSystem::*f)(HValue*), HValue a = HValue::False(), HValue b = HValue::False()) {
    HValue args[2] = {a, b};
    sys().currentThread = 0;
    (sys().*f)(args);
  }
  HValue Result() { return sys().threads[0].result; }
};

TEST_F(Slots, QuickSaveAndLoadWithTheirArguments) {
  Call(&HSystem::SaveQuick, HValue::Int(7));  // not 0-3: slot 0
  EXPECT_EQ(sys().saveRequest, 3);
  m->Ticks(1);  // the request is carried out at the start of the tick
  const int32_t saved = Counter() - 1;
  EXPECT_TRUE(sys().quickSlotValid[0]);
  Call(&HSystem::QuickState, HValue::Int(0));
  EXPECT_TRUE(Result().Is(HValueType::True));
  Call(&HSystem::QuickState, HValue::Int(4));  // out of range: the result stays as it was
  EXPECT_TRUE(Result().Is(HValueType::True));
  sys().threads[0].result = HValue::False();
  Call(&HSystem::QuickState, HValue::Int(4));
  EXPECT_TRUE(Result().IsFalse());

  // An empty slot: nothing filed, the thread does not yield.
  sys().threads[0].yieldNow = false;
  Call(&HSystem::LoadQuick, HValue::Int(2));
  EXPECT_EQ(sys().loadRequest, 0);
  EXPECT_FALSE(sys().threads[0].yieldNow);

  m->Ticks(4);
  Call(&HSystem::LoadQuick, HValue::Int(0));
  EXPECT_EQ(sys().loadRequest, 3);
  EXPECT_TRUE(sys().threads[0].yieldNow);
  m->Ticks(1);
  EXPECT_EQ(Counter(), saved + 1);
}

TEST_F(Slots, QuickCopyCases) {
  Call(&HSystem::SaveQuick, HValue::Int(1));
  m->Ticks(1);
  Call(&HSystem::QuickCopy, HValue::Int(1), HValue::Int(1));  // onto itself: nothing
  EXPECT_FALSE(sys().quickSlotValid[0] || sys().quickSlotValid[2] || sys().quickSlotValid[3]);
  Call(&HSystem::QuickCopy, HValue::Int(1), HValue::Int(3));
  EXPECT_TRUE(sys().quickSlotValid[3]);
  EXPECT_EQ(sys().quickSlots[3].size, sys().quickSlots[1].size);
  EXPECT_EQ(std::memcmp(sys().quickSlots[3].data, sys().quickSlots[1].data, size_t(sys().quickSlots[1].size)), 0);
  Call(&HSystem::QuickCopy, HValue::False(), HValue::Int(3));  // False empties
  EXPECT_FALSE(sys().quickSlotValid[3]);
  Call(&HSystem::QuickCopy, HValue::Int(1), HValue::Int(3));
  Call(&HSystem::QuickCopy, HValue::Int(0), HValue::Int(3));  // from an empty slot: empties
  EXPECT_FALSE(sys().quickSlotValid[3]);
  Call(&HSystem::QuickCopy, HValue::Int(1), HValue::Int(9));  // no destination: nothing
  Call(&HSystem::QuickCopy, HValue::True(), HValue::Int(1));  // neither False nor a slot
  EXPECT_TRUE(sys().quickSlotValid[1]);
}

TEST_F(Slots, TitleSnapshotAndItsMenuItem) {
  HApplication& app = *m->app;
  EXPECT_FALSE(app.IsMenuCommandEnabled(kCmdReturnToTitle));
  app.mainWindow.Command(kCmdReturnToTitle);  // grayed and no snapshot: nothing
  EXPECT_EQ(sys().loadRequest, 0);
  Call(&HSystem::LoadTitle);
  EXPECT_EQ(sys().loadRequest, 0);
  Call(&HSystem::SaveTitle);
  m->Ticks(1);
  const int32_t title = Counter() - 1;
  EXPECT_TRUE(sys().titleSnapshotValid);
  EXPECT_TRUE(app.IsMenuCommandEnabled(kCmdReturnToTitle));
  for (int round = 0; round < 3; ++round) {
    m->Ticks(5 + round);
    app.mainWindow.Command(kCmdReturnToTitle);
    EXPECT_EQ(sys().loadRequest, 2);
    m->Ticks(1);
    EXPECT_EQ(Counter(), title + 1) << round;
  }
  Call(&HSystem::TitleMenu, HValue::False());
  EXPECT_FALSE(app.IsMenuCommandEnabled(kCmdReturnToTitle));
  app.mainWindow.Command(kCmdReturnToTitle);
  EXPECT_EQ(sys().loadRequest, 0);
  Call(&HSystem::TitleMenu, HValue::Int(0));  // anything but False enables
  EXPECT_TRUE(app.IsMenuCommandEnabled(kCmdReturnToTitle));
  Call(&HSystem::SaveLoadMenu, HValue::False());
  EXPECT_FALSE(app.IsMenuCommandEnabled(kCmdLoad));
  EXPECT_FALSE(app.IsMenuCommandEnabled(kCmdSave));
  app.mainWindow.Command(kCmdSave);
  EXPECT_EQ(sys().saveRequest, 0);
  Call(&HSystem::SaveLoadMenu, HValue::True());
  app.mainWindow.Command(kCmdSave);
  EXPECT_EQ(sys().saveRequest, 1);
}

TEST_F(Slots, SaveNameTakesOnlyStrings) {
  HValue text = sys().NewText("caption");
  Call(&HSystem::SaveName, text, HValue::Int(3));
  sys().Release(text);
  EXPECT_STREQ(sys().saveCaption.Text(), "caption");
  EXPECT_STREQ(sys().saveComment.Text(), "");
  Call(&HSystem::SaveName, HValue::False(), HValue::False());
  EXPECT_STREQ(sys().saveCaption.Text(), "caption");
}

// The dialog's entries: "%03d. [未使用]" for every slot without a file; a save shows its
// number and caption, its comment and its date.
TEST_F(Slots, DialogEntriesAndOk) {
  HApplication& app = *m->app;
  HSaveDialog logic(app);
  app.saveSlots.saveDialogMode = 1;
  logic.Open();
  EXPECT_EQ(Utf8(logic.Caption()), "ロード");
  for (int p : {0, 7})
    for (int i : {0, 24}) {
      char want[32];
      std::snprintf(want, sizeof want, "%03d. [未使用]", 25 * p + i + 1);
      EXPECT_EQ(Utf8(logic.EntryText(p, i, 0)), want);
      EXPECT_STREQ(logic.EntryText(p, i, 1), "");
    }
  EXPECT_FALSE(logic.OkEnabled(2));
  EXPECT_FALSE(logic.Ok(2));  // load of an unused slot: nothing

  HValue a = sys().NewText("A"), b = sys().NewText("B");
  Call(&HSystem::SaveName, a, b);
  sys().Release(a);
  sys().Release(b);
  SetSaveDateSource([] { return HSaveDate{2004, 7, 5, 9, 3}; });
  Call(&HSystem::SaveFile);
  m->Answers({"slot:3"});
  m->Ticks(1);
  SetSaveDateSource(nullptr);
  EXPECT_EQ(m->box->saveDialogs, 1);
  ASSERT_TRUE(fs::exists(dir.path() / "save003.bin"));
  EXPECT_TRUE(fs::exists(dir.path() / "save000.bin"));  // a save from the dialog writes the system save

  app.saveSlots.saveDialogMode = 1;
  logic.Open();
  EXPECT_EQ(Utf8(logic.EntryText(0, 2, 0)), "003. A");
  EXPECT_EQ(Utf8(logic.EntryText(0, 2, 1)), "B");
  EXPECT_EQ(Utf8(logic.EntryText(0, 2, 2)), "2004/07/05 09:03");
  EXPECT_TRUE(logic.OkEnabled(2));
  app.saveSlots.saveDialogMode = 0;
  EXPECT_TRUE(logic.OkEnabled(-1) && logic.OkEnabled(5));  // saving: OK always enabled
}

TEST_F(Slots, DialogRemembersPageAndEntry) {
  HApplication& app = *m->app;
  Call(&HSystem::SaveFile);
  m->Answers({"slot:30"});  // page 1, entry 4
  m->Ticks(1);
  EXPECT_EQ(app.saveSlots.currentSavePage, 1);
  EXPECT_EQ(app.saveSlots.pageSelection[1], 4);
  // Cancel keeps the page that was shown, not the entry chosen there.
  Call(&HSystem::SaveFile);
  m->Answers({"set:1050=5", "set:1049=9", "cancel"});
  m->Ticks(1);
  EXPECT_EQ(app.saveSlots.currentSavePage, 5);
  EXPECT_EQ(app.saveSlots.pageSelection[5], 0);
  // In load mode OK on an unused slot does nothing; the dialog waits for the next answer.
  const int32_t before = Counter();
  m->Answers({"slot:31", "slot:30"});
  EXPECT_TRUE(ShowLoadDialog(app));
  EXPECT_EQ(sys().loadRequest, 1);
  m->Ticks(1);
  EXPECT_LT(Counter(), before);
}

TEST_F(Slots, CancelledSaveWritesNothing) {
  Call(&HSystem::SaveFile);
  m->Answers({"cancel"});
  m->Ticks(1);
  EXPECT_EQ(m->box->saveDialogs, 1);
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().rfind("save", 0), std::string::npos) << e.path();
  // No answer at all cancels too.
  Call(&HSystem::SaveFile);
  m->Answers({});
  m->Ticks(1);
  EXPECT_FALSE(fs::exists(dir.path() / "save000.bin"));
}

// A used slot is replaced without a question: the one answer "slot:1" saves again into it,
// and the answers after it are left for the next dialog.
TEST_F(Slots, SavingOverAUsedSlotReplacesItWithoutAsking) {
  Call(&HSystem::SaveFile);
  m->Answers({"slot:1"});
  m->Ticks(1);
  const Bytes first = ReadBytes(dir.path() / "save001.bin");
  m->Ticks(3);
  Call(&HSystem::SaveFile);
  m->Answers({"slot:1", "slot:2"});
  m->Ticks(1);
  EXPECT_TRUE(m->box->questions.empty());
  EXPECT_NE(ReadBytes(dir.path() / "save001.bin"), first);
  EXPECT_FALSE(fs::exists(dir.path() / "save002.bin"));
  Call(&HSystem::SaveFile);
  m->Ticks(1);
  EXPECT_TRUE(fs::exists(dir.path() / "save002.bin"));
  EXPECT_TRUE(m->box->questions.empty());
}

// A write that fails (here a folder stands where the file would go) says so, keeps the old
// file and the dialog open, and the game goes on.
TEST_F(Slots, FailingWriteIsReportedAndTheGameGoesOn) {
  fs::create_directories(dir.path() / "save002.bin");
  Call(&HSystem::SaveFile);
  m->Answers({"slot:2", "slot:4"});
  m->Ticks(1);
  ASSERT_EQ(m->box->errors.size(), 1u);
  EXPECT_NE(m->box->errors[0].find("save002.bin'の作成に失敗しました"), std::string::npos) << m->box->errors[0];
  EXPECT_TRUE(fs::exists(dir.path() / "save004.bin"));
  const int32_t c = Counter();
  m->Ticks(2);
  EXPECT_EQ(Counter(), c + 2);
}

TEST(SaveFolder, GivenWritableOrFallback) {
  TempDir game, given, data;
  HSaveSlots slots;
  slots.ChooseSaveFolder(game.path().string(), given.path().string() + "/");
  EXPECT_EQ(slots.folder, given.path().string());
  slots.ChooseSaveFolder(game.path().string(), "");
  EXPECT_EQ(slots.folder, game.path().string());
  EXPECT_EQ(slots.SlotPath(7), game.path().string() + "/save007.bin");
  for (const auto& e : fs::directory_iterator(game.path())) ADD_FAILURE() << "left behind: " << e.path();
  // A game folder that cannot be written (here one that is no folder at all): the user's
  // data folder, made only when a save is written.
  const std::string old = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  slots.ChooseSaveFolder("/proc/self/my game", "");
  EXPECT_EQ(slots.folder, data.path().string() + "/tpx/my game");
  EXPECT_FALSE(fs::exists(slots.folder));
  EXPECT_TRUE(slots.MakeFolder());
  EXPECT_TRUE(fs::is_directory(slots.folder));
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(FallbackSaveFolder("/games/story"), "/home/player/.local/share/tpx/story");
  if (old.empty()) unsetenv("XDG_DATA_HOME");
  else setenv("XDG_DATA_HOME", old.c_str(), 1);
}

}  // namespace
}  // namespace savetest
