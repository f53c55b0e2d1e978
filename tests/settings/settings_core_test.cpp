// The configuration slots and their defaults, the character table and its system functions,
// the dialogs' logic over plain values (as the headless backend drives them), the saved form
// of the character settings, and the checking of "--answer set:ID=VALUE".
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/character_dialog.h"
#include "app/config_dialogs.h"
#include "platform/headless/headless_dialogs.h"
#include "res/heap.h"
#include "res/messages.h"
#include "script_fixture.h"

namespace {

// Loads a script whose one thread only yields, so nothing but the test itself changes the slots.
// The tests call the system functions directly, as if that thread had called them.
class SettingsTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ImageBuilder b;
    // One variable for each configuration slot, 0 to 16. The jump goes back to the ThreadNext
    // call, so the thread never ends.
    b.systemVariables = 17;
    b.Enter(0, 0);
    const uint32_t loop = b.Here();
    b.Sys("ThreadNext", 0).Jump(kOpJump, loop);
    Load(b);
    // The system functions leave their result in the current thread, and Result() reads it from
    // thread 0.
    sys().currentThread = 0;
  }
  HValue Result() { return thread(0).result; }
  // The old result is cleared so that it cannot pass for the new one. The arguments are padded to
  // twelve with False, so a function that looks at more than it was given finds a value that is
  // not an integer instead of reading past the vector.
  void Call(void (HSystem::*f)(HValue*), std::vector<HValue> args) {
    thread(0).result = HValue::False();
    args.resize(12, HValue::False());
    (sys().*f)(args.data());
  }
  void Display(std::vector<int32_t> v) { Call(&HSystem::ConfigDisplay, Ints(v)); }
  void Sound(std::vector<int32_t> v) { Call(&HSystem::ConfigSound, Ints(v)); }
  void Etc(std::vector<int32_t> v) { Call(&HSystem::ConfigEtc, Ints(v)); }
  void Set() { Call(&HSystem::ConfigSet, {}); }
  static std::vector<HValue> Ints(const std::vector<int32_t>& v) {
    std::vector<HValue> out;
    for (int32_t x : v) out.push_back(HValue::Int(x));
    return out;
  }
  int32_t Slot(int k) { return sys().GetSystemVariable(k); }
  // ChrAdd with a name and sample made as texts.
  void Add(const char* name, HValue colour, HValue volume, const char* sample = "voice/a") {
    // The two texts belong to this helper and are released after the call. Tests read names and
    // samples from the table later, so ChrAdd has to take its own hold on them.
    HValue n = sys().NewText(name), s = sys().NewText(sample);
    Call(&HSystem::ChrAdd, {n, colour, volume, s});
    sys().Release(n);
    sys().Release(s);
  }
  HCharacterTable& Chr() { return app().characters; }
  // A standard first run: defaults, two characters, ConfigSet.
  void FirstRun() {
    // The colour comes first because ChrAdd stores the red, green and blue of the palette entry it
    // is given. ConfigSet comes last, as in a script's start-up, once all defaults are known.
    Call(&HSystem::ColorSet, Ints({10, 200, 40, 40, 255}));
    Display({5, 5, 1, 3, 0, 30, 60, 90, 160});
    Sound({55, 60, 70, 80, 90});
    Etc({0, 1, 1});
    Add("A", HValue::Int(10), HValue::Int(73));
    Add("B", HValue::Int(2), HValue::Int(73));
    Set();
  }
};

// The Config functions only record defaults, and ConfigSet copies them into the slots just when
// configurationSet is still false. The expected array shows the layout: nine display values, five
// volumes, three others.
TEST_F(SettingsTest, FirstRunCopiesTheDefaultsOnceAndLaterRunsKeepTheSlots) {
  Display({5, 5, 1, 3, 0, 0, 0, 0, 160});
  Sound({10, 20, 30, 40, 50});
  Etc({0, 1, 1});
  EXPECT_EQ(Slot(0), 0) << "defaults alone change no slot";
  Set();
  EXPECT_TRUE(sys().configurationSet);
  const int32_t expected[17] = {5, 5, 1, 3, 0, 0, 0, 0, 160, 10, 20, 30, 40, 50, 0, 1, 1};
  for (int k = 0; k < 17; ++k) EXPECT_EQ(Slot(k), expected[k]) << "slot " << k;
  // Other defaults and a second ConfigSet (a later run's start): the slots stay.
  Display({9, 9, 0, 0, 1, 1, 1, 1, 1});
  // The flag is already set, so this call copies nothing: slot 0 stays 5 although its default is
  // now 9.
  Set();
  EXPECT_EQ(Slot(0), 5);
  EXPECT_EQ(Slot(8), 160);
  EXPECT_EQ(sys().configDefaults[0], 9);
}

// The accepted ranges include both ends: a speed of 10 and a volume of 100 are kept, while 11 and
// 101 become 0. A bad value affects its own slot and does not cancel the call.
TEST_F(SettingsTest, ADefaultOutOfItsRangeOrNotAnIntegerIsZero) {
  struct Case {
    const char* what;
    std::vector<HValue> args;
    void (HSystem::*f)(HValue*);
    int slot;
    int32_t expected;
  } cases[] = {
      {"speed 11", Ints({11, 5, 1, 3, 0, 0, 0, 0, 160}), &HSystem::ConfigDisplay, 0, 0},
      {"speed 10", Ints({10, 5, 1, 3, 0, 0, 0, 0, 160}), &HSystem::ConfigDisplay, 0, 10},
      {"effects 2", Ints({1, 5, 2, 3, 0, 0, 0, 0, 160}), &HSystem::ConfigDisplay, 2, 0},
      {"events 3", Ints({1, 5, 1, 3, 0, 0, 0, 0, 160}), &HSystem::ConfigDisplay, 3, 3},
      {"opacity 256", Ints({1, 5, 1, 3, 0, 0, 0, 0, 256}), &HSystem::ConfigDisplay, 8, 0},
      {"red -1", Ints({1, 5, 1, 3, 0, -1, 0, 0, 1}), &HSystem::ConfigDisplay, 5, 0},
      {"voice 101", Ints({101, 1, 1, 1, 1}), &HSystem::ConfigSound, 9, 0},
      {"adult 100", Ints({1, 1, 1, 1, 100}), &HSystem::ConfigSound, 13, 100},
      {"voice a float", {HValue::Float(50.0f), HValue::Int(1)}, &HSystem::ConfigSound, 9, 0},
      {"autopilot 2", Ints({0, 1, 2}), &HSystem::ConfigEtc, 16, 0},
  };
  for (const Case& c : cases) {
    // 77 is none of the expected values, so a 0 afterwards shows that the function wrote it and
    // not that the entry was left alone.
    sys().configDefaults[c.slot] = 77;
    Call(c.f, c.args);
    EXPECT_EQ(sys().configDefaults[c.slot], c.expected) << c.what;
  }
  Etc({0, 1, 1});
  EXPECT_EQ(sys().configDefaults[14], 0);
  EXPECT_EQ(sys().configDefaults[15], 1) << "message skip";
  EXPECT_EQ(sys().configDefaults[16], 1) << "autopilot";
}

TEST_F(SettingsTest, ChrAddRegistersOnlyWithGoodArgumentsAndInsertsTheMenuItemOnce) {
  // The four components differ, so swapped colours would show in the record below; the alpha of 7
  // has no place in a character's record.
  Call(&HSystem::ColorSet, Ints({10, 200, 40, 30, 7}));
  // Find gives a negative number for an item that is absent, and the item stays absent until a
  // first character has been registered.
  EXPECT_LT(app().mainWindow.menu.Find(kCmdCharacterSettings), 0);
  Add("X", HValue::Int(10), HValue::Int(101));   // volume 101
  Add("X", HValue::Int(256), HValue::Int(50));   // colour 256
  Add("X", HValue::Float(1.0f), HValue::Int(50));
  Call(&HSystem::ChrAdd, {HValue::Int(3), HValue::Int(10), HValue::Int(50), HValue::Int(4)});  // no strings
  EXPECT_EQ(Chr().characterCount, 0);
  EXPECT_LT(app().mainWindow.menu.Find(kCmdCharacterSettings), 0);

  Add("ひかり", HValue::Int(10), HValue::Int(73), "voice/h");
  ASSERT_EQ(Chr().characterCount, 1);
  EXPECT_STREQ(Chr().characterNames[0].Text(), "ひかり");
  EXPECT_STREQ(Chr().characterSamples[0].Text(), "voice/h");
  const CharacterRecord& d = Chr().characterDefaults[0];
  EXPECT_EQ((std::vector<int>{d.volume, d.red, d.green, d.blue}), (std::vector<int>{73, 200, 40, 30}));
  EXPECT_EQ(Chr().characterSettings[0].volume, 73) << "first run: settings start from the defaults";
  const HMenu& menu = app().mainWindow.menu;
  const int item = menu.Find(kCmdCharacterSettings);
  ASSERT_GE(item, 0);
  // Find returns positions, so a difference of one means that the two items are neighbours.
  EXPECT_EQ(item + 1, menu.Find(kCmdOtherSettings)) << "in front of その他の設定";
  // With the one already registered, these 31 calls fill the table to its limit of 32; the next
  // call is refused without disturbing the count.
  for (int i = 1; i < 32; ++i) Add("Y", HValue::Int(0), HValue::Int(i));
  EXPECT_EQ(Chr().characterCount, 32);
  Add("Z", HValue::Int(0), HValue::Int(5));  // a 33rd
  EXPECT_EQ(Chr().characterCount, 32);
  // Find would stop at one match, so the entries are counted by hand to show that 32 registrations
  // inserted a single item.
  int items = 0;
  for (int i = 0; i < menu.count; ++i) items += menu.entries[i].id == kCmdCharacterSettings;
  EXPECT_EQ(items, 1);
}

// With the flag set, ChrAdd records the new default of 73 but leaves the restored 35 in the
// settings. On a first run it would write both.
TEST_F(SettingsTest, ChrAddAfterTheConfigurationWasSetKeepsTheRestoredSettings) {
  sys().configurationSet = true;  // as a system save brings it back
  Chr().characterSettings[0] = CharacterRecord{35, 1, 2, 3};
  Add("A", HValue::Int(2), HValue::Int(73));
  EXPECT_EQ(Chr().characterSettings[0].volume, 35);
  EXPECT_EQ(Chr().characterDefaults[0].volume, 73);
}

// What the system save carries from run to run, restored into a fresh machine the way the save
// code does (the slots as system variables, the flag, the characters' saved form): the
// script's start-up code then keeps the player's values.
TEST_F(SettingsTest, ALaterRunWithTheSavedStateKeepsThePlayersValues) {
  FirstRun();
  // One queue serves both dialogs in turn, each taking answers up to its ok. Speed slider 0 stores
  // 10 - 0 = 10; then the second character is chosen and its slider at 4 stores 4 * 5 = 20.
  HeadlessDialogs h({"set:1022=0", "ok", "set:1044=1", "set:1022=4", "ok"});
  app().dialogs = &h;
  app().mainWindow.Command(kCmdDisplaySettings);
  app().mainWindow.Command(kCmdCharacterSettings);
  // The answering object is local to this test, so the fixture's own dialogs go back in before the
  // machine is torn down.
  app().dialogs = &dialogs;
  HByteBuffer saved;
  // The buffer has no section marks: variables come first and characters second, and the restore
  // below must read them in the same order.
  sys().SaveSystemVariables(saved);
  Chr().Save(saved);

  // Runs the fixture's own teardown and set-up to get a machine with no trace of the first run;
  // only the byte buffer carries over.
  TearDown();
  SetUp();
  saved.position = 0;
  sys().RestoreSystemVariables(saved);
  HCharacterTable scratch;
  scratch.Restore(saved);
  Chr().ApplySettings(scratch);
  // This has to come before the start-up code. With the flag still false, ConfigSet and ChrAdd
  // would write the defaults over the restored values.
  sys().configurationSet = true;
  FirstRun();  // the same start-up code, with the state of a later run
  EXPECT_EQ(Slot(0), 10);
  EXPECT_EQ(Slot(8), 160);
  EXPECT_EQ(Chr().characterSettings[1].volume, 20);
  EXPECT_EQ(Chr().characterSettings[0].volume, 70) << "shown before the switch: stored in steps of 5";
  EXPECT_EQ(Chr().characterDefaults[1].volume, 73) << "the defaults are this run's";
}

// ChrGetRGB writes a character's colour into a palette entry and answers True, and ChrGetVol
// answers with the volume itself. Both answer False when refused.
TEST_F(SettingsTest, ChrGetRgbAndChrGetVol) {
  FirstRun();
  Chr().characterSettings[1] = CharacterRecord{45, 1, 2, 3};
  Call(&HSystem::ChrGetRGB, Ints({0, 200}));
  EXPECT_TRUE(Result().Is(HValueType::True));
  EXPECT_EQ(sys().scene.colors[200], 0xFFC82828u) << "the first character's colour, full opacity";
  Call(&HSystem::ChrGetRGB, Ints({1, 201}));
  EXPECT_EQ(sys().scene.colors[201], 0xFF010203u);
  const uint32_t before = sys().scene.colors[202];
  // In order: a character that is not registered, a negative one, a palette entry past 255, and a
  // missing second argument. None of them may touch entry 202.
  for (auto args : {Ints({2, 202}), Ints({-1, 202}), Ints({0, 256}), std::vector<HValue>{HValue::Int(0)}}) {
    Call(&HSystem::ChrGetRGB, args);
    EXPECT_TRUE(Result().IsFalse());
    EXPECT_EQ(sys().scene.colors[202], before);
  }
  Call(&HSystem::ChrGetVol, Ints({1}));
  EXPECT_EQ(Result().i, 45);
  // ChrGetVol checks only the table's range of 0 to 31, unlike ChrGetRGB, which refuses a
  // character that has not been registered.
  Chr().characterSettings[31].volume = 66;  // an unregistered character keeps what is stored
  Call(&HSystem::ChrGetVol, Ints({31}));
  ASSERT_TRUE(Result().Is(HValueType::Int));
  EXPECT_EQ(Result().i, 66);
  for (auto args : {Ints({32}), Ints({-1}), std::vector<HValue>{HValue::Float(0)}}) {
    Call(&HSystem::ChrGetVol, args);
    EXPECT_TRUE(Result().IsFalse());
  }
}

// A record is initialised as volume, red, green, blue but saved in reverse, so {80, 10, 20, 30}
// becomes the bytes 30, 20, 10, 80. All 32 records are written whatever the character count: 32 *
// 4 = 128 bytes, the last one from byte 124.
TEST_F(SettingsTest, CharacterSettingsSavedFormIsBlueGreenRedVolumeAndRefusesBadData) {
  Chr().characterSettings[0] = CharacterRecord{80, 10, 20, 30};
  Chr().characterSettings[31] = CharacterRecord{100, 255, 0, 7};
  HByteBuffer out;
  Chr().Save(out);
  ASSERT_EQ(out.position, 128);
  EXPECT_EQ((std::vector<int>{out.data[0], out.data[1], out.data[2], out.data[3]}), (std::vector<int>{30, 20, 10, 80}));
  EXPECT_EQ((std::vector<int>{out.data[124], out.data[125], out.data[126], out.data[127]}),
            (std::vector<int>{7, 0, 255, 100}));

  // Two phases: read into a scratch table, then apply.
  out.position = 0;
  HCharacterTable scratch;
  scratch.Restore(out);
  HCharacterTable live;
  live.characterCount = 1;
  live.characterNames[0].Set("keep");
  // Only the settings are taken over. The live table keeps its own names and count, which come
  // from the script and not from the save.
  live.ApplySettings(scratch);
  EXPECT_EQ(live.characterSettings[0].volume, 80);
  EXPECT_EQ(live.characterSettings[0].blue, 30);
  EXPECT_EQ(live.characterSettings[31].red, 255);
  EXPECT_STREQ(live.characterNames[0].Text(), "keep");

  // A volume above 100, or a short buffer, is refused and changes nothing.
  out.data[3] = 101;
  out.position = 0;
  HCharacterTable damaged;
  // A marker that differs from the saved data: if it survives, a refused restore has not written
  // even its first record.
  damaged.characterSettings[0].volume = 9;
  EXPECT_EQ(RaisedMessage([&] { damaged.Restore(out); }), kMsgDataTruncated);
  EXPECT_EQ(damaged.characterSettings[0].volume, 9);
  HByteBuffer shortData;
  shortData.Write(out.data, 127);
  shortData.position = 0;
  EXPECT_EQ(RaisedMessage([&] { damaged.Restore(shortData); }), kMsgDataTruncated);
  EXPECT_EQ(damaged.characterSettings[0].volume, 9);
}

// Opacity and font act on their slots at once, while speeds and the radio group of slot 3 wait for
// OK. Cancel therefore has to undo the previews, and it applies the old font again, which is the
// second count.
TEST_F(SettingsTest, DisplayDialogPreviewsColourAndFontAndCancelRestoresSlotsZeroToEight) {
  FirstRun();
  int fonts = 0;
  app().settingsHooks.applyFonts = [&] { ++fonts; };
  HDisplaySettingsDialog d;
  d.Open();
  EXPECT_EQ(d.Value(1022), 5);
  EXPECT_EQ(d.Value(1032), 1);
  EXPECT_EQ(d.Value(1034), 1);
  EXPECT_EQ(d.Value(1023), 1);
  char text[8];
  d.ValueText(1039, text);
  EXPECT_STREQ(text, "160");
  d.Act(1029, 128);
  EXPECT_EQ(Slot(8), 128) << "the opacity is previewed at once";
  EXPECT_EQ(d.SwatchColor(1043), 0x808080u);
  d.ValueText(1039, text);
  EXPECT_STREQ(text, "128");
  d.Act(1024, 1);
  EXPECT_EQ(Slot(4), 1);
  EXPECT_EQ(fonts, 1);
  d.Act(1022, 0);  // the speed changes only with OK
  d.Act(1044, 1);
  EXPECT_EQ(Slot(0), 5);
  EXPECT_EQ(Slot(3), 3);
  d.Cancel();
  EXPECT_EQ(Slot(8), 160);
  EXPECT_EQ(Slot(4), 0);
  EXPECT_EQ(fonts, 2);

  // Each control maps to one slot: speed sliders 0 and 10 store 10 - 0 = 10 and 10 - 10 = 0, and
  // radio buttons 1033, 1041 and 1024 store 0, 1 and 1.
  HDisplaySettingsDialog ok;
  ok.Open();
  ok.Act(1022, 0);
  ok.Act(1025, 10);
  ok.Act(1033, 1);
  ok.Act(1041, 1);
  ok.Act(1024, 1);
  ok.Ok();
  EXPECT_EQ((std::vector<int32_t>{Slot(0), Slot(1), Slot(2), Slot(3), Slot(4)}), (std::vector<int32_t>{10, 0, 0, 1, 1}));
}

TEST_F(SettingsTest, DisplayRadioButtonsOfAnUnknownSlotValueShowNoneSelected) {
  FirstRun();
  // 7 matches none of the four radio buttons of this slot, so the dialog opens with the whole
  // group clear, and OK replaces the 7.
  sys().SetSystemVariable(3, 7);
  HDisplaySettingsDialog d;
  d.Open();
  for (int32_t id : {1034, 1040, 1041, 1044}) EXPECT_EQ(d.Value(id), 0) << id;
  d.Ok();
  EXPECT_EQ(Slot(3), 3) << "no button selected reads as all";
}

// Moving a slider writes all five volumes from their sliders, so moving the second to 3 also turns
// the first from 55 into 50. Cancel brings back the exact numbers and asks for one more refresh,
// so that the old volumes are heard again.
TEST_F(SettingsTest, SoundDialogKeepsAVolumeUntilATrackbarMovesThenStoresAllInTens) {
  FirstRun();
  int refreshed = 0;
  app().settingsHooks.refreshVolumes = [&] { ++refreshed; };
  HSoundSettingsDialog d;
  d.Open();
  EXPECT_EQ(d.Value(1022), 5);
  EXPECT_EQ(d.Control(1029).kind, DialogControlKind::Hidden);
  EXPECT_EQ(d.Value(1029), 9) << "the hidden adult-scene volume is initialised too";
  d.Ok();
  EXPECT_EQ(Slot(9), 55);
  HSoundSettingsDialog drag;
  drag.Open();
  drag.Act(1026, 3);
  EXPECT_EQ(refreshed, 1) << "heard while dragging";
  EXPECT_EQ((std::vector<int32_t>{Slot(9), Slot(10), Slot(11), Slot(12), Slot(13)}),
            (std::vector<int32_t>{50, 30, 70, 80, 90}));
  drag.Cancel();
  EXPECT_EQ(Slot(9), 55);
  EXPECT_EQ(Slot(10), 60);
  EXPECT_EQ(refreshed, 2);
}

TEST_F(SettingsTest, OtherDialogDefaultsThenCancelChangesNothing) {
  FirstRun();
  // The opposite of the defaults 0 and 1, so that control 1030 has to move both groups.
  sys().SetSystemVariable(14, 1);
  sys().SetSystemVariable(15, 0);
  HOtherSettingsDialog d;
  d.Open();
  EXPECT_EQ(d.Value(1024), 1);
  EXPECT_EQ(d.Value(1032), 1);
  d.Act(1030, 1);
  EXPECT_EQ(d.Value(1023), 1);
  EXPECT_EQ(d.Value(1033), 1);
  d.Cancel();
  EXPECT_EQ(Slot(14), 1);
  EXPECT_EQ(Slot(15), 0);
  HOtherSettingsDialog ok;
  ok.Open();
  ok.Act(1030, 1);
  ok.Ok();
  EXPECT_EQ(Slot(14), 0);
  EXPECT_EQ(Slot(15), 1);
}

// Edits collect in the dialog's own copy of the settings and reach the table only with OK. The
// selected character is the exception: it is stored at once and outlives Cancel.
TEST_F(SettingsTest, CharacterDialogKeepsEveryEditUntilOkInStepsOfFive) {
  FirstRun();
  std::string played;
  int playedVolume = -1;
  app().settingsHooks.playSample = [&](const char* s, int32_t v) { played = s, playedVolume = v; };
  HCharacterDialog d(Chr());
  d.Open();
  EXPECT_EQ(d.ListCount(), 2);
  EXPECT_EQ(d.Value(1044), 0);
  EXPECT_EQ(d.Value(1022), 14) << "73 shows as 14";
  d.Act(1026, 1);
  d.Act(1045, 1);
  EXPECT_EQ(played, "voice/a");
  // The slider stands at 14, so the sample plays at 14 * 5 = 70 and not at the stored 73.
  EXPECT_EQ(playedVolume, 70);
  d.Act(1044, 1);  // to B: A's edit is kept in the scratch copy
  EXPECT_EQ(Chr().selectedCharacter, 1);
  EXPECT_EQ(Chr().characterSettings[0].red, 200) << "nothing is stored before OK";
  d.Act(1022, 20);
  d.Act(1044, 0);
  EXPECT_EQ(d.Value(1026), 1);
  d.Act(1044, 1);
  EXPECT_EQ(d.Value(1022), 20);
  d.Ok();
  EXPECT_EQ(Chr().characterSettings[0].red, 1);
  EXPECT_EQ(Chr().characterSettings[0].volume, 70);
  EXPECT_EQ(Chr().characterSettings[1].volume, 100);

  HCharacterDialog c(Chr());
  c.Open();
  EXPECT_EQ(c.Value(1044), 1) << "the last choice is shown first";
  c.Act(1030, 1);  // B's defaults
  // The default of 73 is shown as 73 / 5 = 14; Cancel then drops it and leaves the stored 100.
  EXPECT_EQ(c.Value(1022), 14);
  c.Cancel();
  EXPECT_EQ(Chr().characterSettings[1].volume, 100);
}

// ParseSetAnswer only checks an answer against a dialog's controls and does not carry it out, so
// the dialogs here need not be opened. A button or radio button takes just the value 1, and
// swatches and value labels take none.
TEST_F(SettingsTest, HeadlessAnswersActOnTheDialogAndCheckIdsAndRanges) {
  FirstRun();
  HDisplaySettingsDialog d;
  struct Case {
    const char* answer;
    bool ok;
  } cases[] = {
      {"set:1022=10", true},  {"set:1022=11", false}, {"set:1022=-1", false}, {"set:1029=255", true},
      {"set:1029=256", false}, {"set:1032=1", true},  {"set:1032=0", false},  {"set:1030=1", true},
      {"set:1042=1", false},  {"set:1036=1", false},  {"set:9999=1", false},  {"set:1045=1", false},
      {"set:1022=", false},   {"set:=3", false},      {"set:1022=3x", false}, {"set:1022", false},
  };
  for (const Case& c : cases) {
    int32_t id = 0, value = 0;
    std::string error;
    EXPECT_EQ(HeadlessDialogs::ParseSetAnswer(d, c.answer, id, value, error), c.ok) << c.answer << ": " << error;
    if (!c.ok) {
      // Every refusal names the dialog, so a failed headless run shows where the answer went
      // wrong.
      EXPECT_NE(error.find("dialog 113"), std::string::npos) << error;
    }
  }
  HSoundSettingsDialog s;
  int32_t id = 0, value = 0;
  std::string error;
  EXPECT_FALSE(HeadlessDialogs::ParseSetAnswer(s, "set:1029=5", id, value, error)) << "hidden from the player";
  HCharacterDialog c(Chr());
  // The upper end of the list control follows the number of registered characters: with two of
  // them, indexes 0 and 1 are accepted.
  EXPECT_TRUE(HeadlessDialogs::ParseSetAnswer(c, "set:1044=1", id, value, error));
  EXPECT_FALSE(HeadlessDialogs::ParseSetAnswer(c, "set:1044=2", id, value, error)) << "two characters";
  EXPECT_TRUE(HeadlessDialogs::ParseSetAnswer(c, "set:1022=20", id, value, error));
  EXPECT_FALSE(HeadlessDialogs::ParseSetAnswer(c, "set:1022=21", id, value, error));
}

// The dialog takes set answers until ok, cancel or the end of the queue, and the end counts as
// Cancel. An answer of another kind also cancels, but stays queued for whatever asks next.
// Clicking control 1, the OK button, closes the dialog at once, so the ok after it is left over.
TEST_F(SettingsTest, HeadlessDialogTakesSetsThenOkOrCancelAndLeavesOtherAnswers) {
  FirstRun();
  struct Case {
    std::deque<std::string> answers;
    int result;
    int32_t speed;
    std::string left;
  } cases[] = {
      {{"set:1022=2", "set:1025=0", "ok", "yes"}, 1, 8, "yes"},
      {{"set:1022=2", "cancel"}, 0, 5, ""},
      {{"set:1022=2"}, 0, 5, ""},
      {{"yes", "ok"}, 0, 5, "yes"},
      {{"set:1022=0", "set:1=1", "ok"}, 1, 10, "ok"},
  };
  for (const Case& c : cases) {
    // The cases that end with OK change the speed, so it goes back to 5 before each one. Slider 2
    // then stores 10 - 2 = 8, and a cancelled dialog leaves 5.
    sys().SetSystemVariable(0, 5);
    HeadlessDialogs h(c.answers);
    HDisplaySettingsDialog d;
    EXPECT_EQ(h.RunSettingsDialog(d), c.result);
    EXPECT_EQ(Slot(0), c.speed);
    EXPECT_EQ(h.PeekAnswer(), c.left);
  }
}

TEST_F(SettingsTest, MenuCommandsRunTheDialogsAndClearTheInput) {
  FirstRun();
  HeadlessDialogs h({"set:1026=3", "ok", "set:1033=1", "ok"});
  app().dialogs = &h;
  // The key is queued before the command, so an empty queue afterwards shows that closing the
  // dialog discarded it.
  app().input.KeyDown(0x0D, 1);
  app().mainWindow.Command(kCmdSoundSettings);
  EXPECT_EQ(Slot(10), 30);
  EXPECT_EQ(app().input.PopEvent(), nullptr) << "the input state is cleared when the dialog closes";
  app().mainWindow.Command(kCmdOtherSettings);
  EXPECT_EQ(Slot(15), 1);
  // The answering object goes out of scope here, so the application must not keep its address for
  // the teardown.
  app().dialogs = &dialogs;
}

}  // namespace
