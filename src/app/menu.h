// HMenu: the core model of the main window's menu bar (menu 101): every popup, item,
// separator, text (cp932 with "&" mnemonics), command id, state and check mark, the run-time
// item 40014 and the autopilot item on the bar. The window only shows it: every change here is
// handed on to the attached Window, which redraws its bar.
#pragma once

#include <cstdint>

#include "platform/window.h"

// Command ids of the menu and of the one accelerator.
enum MenuCommandId : int32_t {
  kCmdSwitchScreen = 1,        // Alt+Enter
  kCmdExit = 40001,
  kCmdReturnToTitle = 40003,
  kCmdLoad = 40005,
  kCmdSave = 40006,
  kCmdFullScreen = 40008,
  kCmdWindowed = 40009,
  kCmdDisplaySettings = 40010,
  kCmdSoundSettings = 40011,
  kCmdOtherSettings = 40012,
  kCmdAutopilot = 40013,
  kCmdCharacterSettings = 40014,
};

struct HMenu {
  static constexpr int kMaxEntries = 20;
  static constexpr int kMaxText = 256;  // bytes with the NUL; longer texts are cut

  struct Entry {
    MenuEntry::Kind kind = MenuEntry::Item;
    int16_t parent = -1;
    int32_t id = 0;
    uint32_t state = 0;
    char text[kMaxText] = {};
  };

  Entry entries[kMaxEntries];
  int count = 0;
  Window* window = nullptr;

  HMenu() { Build(); }

  // Fills the model with menu 101 as the resource holds it, in display order.
  void Build();
  // Hands the whole bar to `w` (null detaches); later changes go to it item by item.
  void Attach(Window* w);

  void EnableMenuCommand(int32_t id, bool enable);
  bool IsMenuCommandEnabled(int32_t id) const;
  // Sets the state bits (kMenuGrayed, kMenuChecked) of one item.
  void SetMenuCommandState(int32_t id, uint32_t state);
  void SetMenuCommandText(int32_t id, const char* text);
  void AddCharacterMenuItem();

  // Index of the item with that command id, or -1.
  int Find(int32_t id) const;
  // State bits of the item (0 when there is none) and its text ("" when there is none).
  uint32_t State(int32_t id) const;
  const char* Text(int32_t id) const;

 private:
  int Append(MenuEntry::Kind kind, int parent, int32_t id, uint32_t state, const char* text);
  void SendWhole() const;
};
