// HMenu: menu 101 and its changes.
#include "app/menu.h"

#include <cstring>

namespace {

// The texts of menu 101, cp932.
constexpr const char kFileMenu[] = "\x83t\x83@\x83\x43\x83\x8B(&F)";                 // ファイル(&F)
constexpr const char kLoad[] = "\x83\x8D\x81[\x83h(&L)...";                            // ロード(&L)...
constexpr const char kSave[] = "\x83Z\x81[\x83u(&S)...";                               // セーブ(&S)...
// A second byte that is itself a hex digit, such as C (0x43), is written as an escape, because in
// "\x83C" the C would be read as part of the hex number. Bytes such as g or Z cannot be misread
// and stay plain.
constexpr const char kReturnToTitle[] =
    "\x83^\x83\x43\x83g\x83\x8B\x82\xC9\x96\xDF\x82\xE9(&T)";                          // タイトルに戻る(&T)
constexpr const char kExit[] = "\x8FI\x97\xB9(&E)";                                    // 終了(&E)
constexpr const char kSettingsMenu[] = "\x90\xDD\x92\xE8(&S)";                         // 設定(&S)
constexpr const char kScreenSize[] = "\x89\xE6\x96\xCA\x83T\x83\x43\x83Y(&W)";         // 画面サイズ(&W)
constexpr const char kWindowed[] = "\x83\x45\x83\x42\x83\x93\x83h\x83\x45(&W)";        // ウィンドウ(&W)
constexpr const char kFullScreen[] =
    "\x83t\x83\x8B\x83X\x83N\x83\x8A\x81[\x83\x93(&F)";                                // フルスクリーン(&F)
constexpr const char kDisplaySettings[] =
    "\x95\x5C\x8E\xA6\x82\xCC\x90\xDD\x92\xE8(&D)...";                                 // 表示の設定(&D)...
constexpr const char kSoundSettings[] =
    "\x83T\x83\x45\x83\x93\x83h\x82\xCC\x90\xDD\x92\xE8(&S)...";                       // サウンドの設定(&S)...
constexpr const char kCharacterSettings[] =
    "\x83L\x83\x83\x83\x89\x83N\x83^\x82\xCC\x90\xDD\x92\xE8(&C)...";                  // キャラクタの設定(&C)...
constexpr const char kOtherSettings[] =
    "\x82\xBB\x82\xCC\x91\xBC\x82\xCC\x90\xDD\x92\xE8(&E)...";                         // その他の設定(&E)...
constexpr const char kAutopilot[] =
    "\x83I\x81[\x83g\x83p\x83\x43\x83\x8D\x83\x62\x83g[OFF](&A)";                      // オートパイロット[OFF](&A)

// Copies a cp932 text into a fixed field, cutting it before a character that does not fit
// whole, so a cut never leaves half of a double-byte character.
void CopyText(char (&field)[HMenu::kMaxText], const char* text) {
  // With a null text n stays 0 and the field becomes the empty string.
  int n = 0;
  if (text) {
    while (text[n] != '\0') {
      // A byte of 0x80 or more is taken together with the one after it, unless that one is the
      // NUL, so the scan never steps past the end of the text.
      const int width = (static_cast<unsigned char>(text[n]) >= 0x80 && text[n + 1] != '\0') ? 2 : 1;
      // 255 bytes are usable. At n = 254 a single byte still fits (255), but a pair would make
      // 256, so the text ends at 254.
      if (n + width > HMenu::kMaxText - 1) break;
      n += width;
    }
    std::memcpy(field, text, n);
  }
  field[n] = '\0';
}

}  // namespace

// Returns the index of the new entry, which Build passes on as the parent of the entries below it.
// Nothing here compares count with kMaxEntries, so the caller has to leave room; the 16 entries of
// Build fit into 20.
int HMenu::Append(MenuEntry::Kind kind, int parent, int32_t id, uint32_t state, const char* text) {
  Entry& e = entries[count];
  e.kind = kind;
  e.parent = static_cast<int16_t>(parent);
  e.id = id;
  e.state = state;
  CopyText(e.text, text);
  return count++;
}

// A popup has to be appended before its children, since they name it by index: file is 0, settings
// 7, screen 8. Only the model is filled; an attached window gets nothing until SendWhole runs.
void HMenu::Build() {
  count = 0;
  const int file = Append(MenuEntry::Popup, -1, 0, 0, kFileMenu);
  Append(MenuEntry::Item, file, kCmdLoad, 0, kLoad);
  Append(MenuEntry::Item, file, kCmdSave, 0, kSave);
  Append(MenuEntry::Separator, file, 0, 0, "");
  Append(MenuEntry::Item, file, kCmdReturnToTitle, kMenuGrayed, kReturnToTitle);
  Append(MenuEntry::Separator, file, 0, 0, "");
  Append(MenuEntry::Item, file, kCmdExit, 0, kExit);
  const int settings = Append(MenuEntry::Popup, -1, 0, 0, kSettingsMenu);
  const int screen = Append(MenuEntry::Popup, settings, 0, 0, kScreenSize);
  Append(MenuEntry::Item, screen, kCmdWindowed, kMenuChecked, kWindowed);
  Append(MenuEntry::Item, screen, kCmdFullScreen, kMenuGrayed, kFullScreen);
  Append(MenuEntry::Separator, settings, 0, 0, "");
  Append(MenuEntry::Item, settings, kCmdDisplaySettings, 0, kDisplaySettings);
  Append(MenuEntry::Item, settings, kCmdSoundSettings, 0, kSoundSettings);
  Append(MenuEntry::Item, settings, kCmdOtherSettings, 0, kOtherSettings);
  // Parent -1 puts the item on the bar itself, beside the two popups.
  Append(MenuEntry::Item, -1, kCmdAutopilot, 0, kAutopilot);
}

// The window is stored first because SendWhole reads the member; with null it returns at once and
// later changes stay in the model.
void HMenu::Attach(Window* w) {
  window = w;
  SendWhole();
}

void HMenu::SendWhole() const {
  if (!window) return;
  MenuEntry bar[kMaxEntries];
  for (int i = 0; i < count; ++i) {
    bar[i] = MenuEntry{entries[i].kind, entries[i].parent, entries[i].id, entries[i].state, entries[i].text};
  }
  window->SetMenu(bar, count);
}

// Popups and separators carry id 0 and are never found. The index holds only until
// AddCharacterMenuItem moves the entries, so look it up anew instead of keeping it.
int HMenu::Find(int32_t id) const {
  if (id == 0) return -1;
  for (int i = 0; i < count; ++i) {
    if (entries[i].kind == MenuEntry::Item && entries[i].id == id) return i;
  }
  return -1;
}

// A missing item gives 0, the same as an enabled, unchecked one; use Find where the difference
// matters.
uint32_t HMenu::State(int32_t id) const {
  const int i = Find(id);
  return i < 0 ? 0 : entries[i].state;
}

// The pointer leads into the model's own field, so a later text change or an inserted item changes
// what it shows.
const char* HMenu::Text(int32_t id) const {
  const int i = Find(id);
  return i < 0 ? "" : entries[i].text;
}

void HMenu::SetMenuCommandState(int32_t id, uint32_t state) {
  const int i = Find(id);
  if (i < 0) return;
  entries[i].state = state;
  if (window) window->SetMenuItemState(id, state);
}

// Setting the state replaces the whole state, so enabling an item also clears its check mark.
void HMenu::EnableMenuCommand(int32_t id, bool enable) {
  SetMenuCommandState(id, enable ? 0 : kMenuGrayed);
}

bool HMenu::IsMenuCommandEnabled(int32_t id) const {
  const int i = Find(id);
  // An item that is not in the menu counts as disabled.
  return i >= 0 && (entries[i].state & kMenuGrayed) == 0;
}

void HMenu::SetMenuCommandText(int32_t id, const char* text) {
  const int i = Find(id);
  if (i < 0) return;
  CopyText(entries[i].text, text);
  // The window gets the stored copy, not the caller's text, so both show the same cut.
  if (window) window->SetMenuItemText(id, entries[i].text);
}

// Inserts "キャラクタの設定(&C)..." in front of item 40012. A second call finds the item there
// and does nothing, so registering more characters never duplicates it.
void HMenu::AddCharacterMenuItem() {
  if (Find(kCmdCharacterSettings) >= 0 || count >= kMaxEntries) return;
  const int at = Find(kCmdOtherSettings);
  if (at < 0) return;
  // Runs from the end down, so each entry is copied before its place is overwritten.
  for (int i = count; i > at; --i) entries[i] = entries[i - 1];
  ++count;
  // Parents are indices too, so those at or behind the gap move up by one. In the menu of Build
  // the gap is at 14 and the parents are -1, 0, 7 and 8, so none changes.
  for (int i = at + 1; i < count; ++i) {
    if (entries[i].parent >= at) ++entries[i].parent;
  }
  // The slot still holds a copy of item 40012, so the parent is already right and is not set
  // again.
  Entry& e = entries[at];
  e.kind = MenuEntry::Item;
  e.id = kCmdCharacterSettings;
  e.state = 0;
  CopyText(e.text, kCharacterSettings);
  // The calls for a single item only change one that exists, so an insertion needs the whole bar
  // sent again.
  SendWhole();
}
