// HMenu: menu 101 as built, and its changes handed on to the window.
#include "app/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks HMenu both on its own and through a fake window that logs, in order, what the model
// forwards. Entries form a flat array in which each one names its parent by index, so the tests
// read the tree back one level at a time. Attach must come before any change whose call is to be
// logged, and it logs a "menu" entry itself.
struct RecordingWindow : Window {
  std::vector<std::string> calls;
  int entries = 0;
  void Present(const uint32_t*, int, int, int) override {}
  void SetMenu(const MenuEntry*, int count) override { entries = count, calls.push_back("menu"); }
  void SetMenuItemState(int32_t id, uint32_t state) override {
    calls.push_back("state " + std::to_string(id) + " " + std::to_string(state));
  }
  void SetMenuItemText(int32_t id, const char* text) override {
    calls.push_back("text " + std::to_string(id) + " " + text);
  }
};

// Lists the direct children of one entry in array order, with -1 for a separator and -2 for a
// submenu. A parent of -1 selects the top level.
std::vector<int32_t> ItemsUnder(const HMenu& m, int parent) {
  std::vector<int32_t> ids;
  for (int i = 0; i < m.count; ++i) {
    if (m.entries[i].parent != parent) continue;
    ids.push_back(m.entries[i].kind == MenuEntry::Item ? m.entries[i].id
                  : m.entries[i].kind == MenuEntry::Separator ? -1 : -2);
  }
  return ids;
}

TEST(MenuModel, Menu101HasEveryItemInOrderWithItsInitialState) {
  HMenu m;
  EXPECT_EQ(ItemsUnder(m, -1), (std::vector<int32_t>{-2, -2, kCmdAutopilot}));
  EXPECT_EQ(ItemsUnder(m, 0), (std::vector<int32_t>{40005, 40006, -1, 40003, -1, 40001}));
  // Index 0 is the first popup and its six children fill 1 to 6, so the next popup sits at 7 and
  // its nested popup at 8.
  const int settings = 7;
  ASSERT_EQ(m.entries[settings].kind, MenuEntry::Popup);
  EXPECT_EQ(ItemsUnder(m, settings), (std::vector<int32_t>{-2, -1, 40010, 40011, 40012}));
  EXPECT_EQ(ItemsUnder(m, settings + 1), (std::vector<int32_t>{40009, 40008}));
  // 40014 is not in the menu yet, so its state reads 0 like a plain item's, and only the enabled
  // check tells them apart.
  struct Case { int32_t id; uint32_t state; bool enabled; } cases[] = {
      {40005, 0, true}, {40006, 0, true}, {40003, kMenuGrayed, false}, {40001, 0, true},
      {40009, kMenuChecked, true}, {40008, kMenuGrayed, false}, {40010, 0, true},
      {40011, 0, true}, {40012, 0, true}, {40013, 0, true}, {40014, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(m.State(c.id), c.state) << c.id;
    EXPECT_EQ(m.IsMenuCommandEnabled(c.id), c.enabled) << c.id;
  }
  EXPECT_STREQ(m.Text(40001), "\x8FI\x97\xB9(&E)");
  // The byte 0x43 is written as an escape because a plain C is a hex digit and would be read as
  // part of the \x83 before it.
  EXPECT_STREQ(m.Text(40013), "\x83I\x81[\x83g\x83p\x83\x43\x83\x8D\x83\x62\x83g[OFF](&A)");
  EXPECT_STREQ(m.entries[0].text, "\x83t\x83@\x83\x43\x83\x8B(&F)");
}

TEST(MenuModel, ChangesReachTheAttachedWindowAndEnablingClearsTheCheck) {
  HMenu m;
  RecordingWindow w;
  m.Attach(&w);
  EXPECT_EQ(w.entries, 16);
  m.EnableMenuCommand(40005, false);
  m.EnableMenuCommand(40009, true);
  m.SetMenuCommandText(40013, "ON");
  EXPECT_EQ(w.calls, (std::vector<std::string>{"menu", "state 40005 3", "state 40009 0", "text 40013 ON"}));
  EXPECT_FALSE(m.IsMenuCommandEnabled(40005));
  EXPECT_EQ(m.State(40009), 0u);
  // Unknown ids change nothing and tell the window nothing.
  m.EnableMenuCommand(12345, true);
  m.SetMenuCommandText(0, "x");
  EXPECT_EQ(w.calls.size(), 4u);
}

TEST(MenuModel, CharacterItemGoesInFrontOf40012Once) {
  HMenu m;
  RecordingWindow w;
  m.Attach(&w);
  m.AddCharacterMenuItem();
  m.AddCharacterMenuItem();
  EXPECT_EQ(ItemsUnder(m, 7), (std::vector<int32_t>{-2, -1, 40010, 40011, 40014, 40012}));
  EXPECT_EQ(ItemsUnder(m, 8), (std::vector<int32_t>{40009, 40008}));
  EXPECT_EQ(ItemsUnder(m, -1).back(), kCmdAutopilot);
  EXPECT_TRUE(m.IsMenuCommandEnabled(40014));
  EXPECT_EQ(w.entries, 17);
  // The first "menu" comes from Attach and the second from the one insertion; the repeated add
  // sends nothing.
  EXPECT_EQ(w.calls, (std::vector<std::string>{"menu", "menu"}));
}

TEST(MenuModel, LongTextsAreCutWithoutSplittingACharacter) {
  HMenu m;
  std::string ascii(400, 'a');
  m.SetMenuCommandText(40013, ascii.c_str());
  EXPECT_EQ(std::string(m.Text(40013)).size(), HMenu::kMaxText - 1u);
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\x82\xA0";  // double-byte characters only
  m.SetMenuCommandText(40013, wide.c_str());
  const std::string cut = m.Text(40013);
  // The 255-byte limit is odd, so it falls inside the 128th pair; 127 whole pairs give 254 bytes.
  EXPECT_EQ(cut.size(), HMenu::kMaxText - 2u);  // 254 of 255 bytes: the last character whole
  EXPECT_EQ(cut.substr(cut.size() - 2), "\x82\xA0");
  // A null text is stored as an empty string.
  m.SetMenuCommandText(40013, nullptr);
  EXPECT_STREQ(m.Text(40013), "");
}

}  // namespace
