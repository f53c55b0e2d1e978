/*
 * Converts a GamepadMapping to and from its text form and supplies names for its controls and
 * actions. Parser and writer share two name tables, where a name's position is the control's bit
 * number or the PadAction value, so both use the same words. Loading lays the file's lines over
 * the default mapping, while saving writes out every control.
 */
#include "gamepad/gamepad_config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <filesystem>
#include <system_error>

#include "platform/file.h"
#include "platform/log.h"
#include "platform/settings_file.h"

namespace {

// Control k of PadState::buttons, by name.
constexpr const char* kControls[PadState::kControlCount] = {"a",  "b",     "back", "start", "up", "down", "left",
                                                            "right", "x", "y",    "lb",    "rb", "lt",   "rt"};
// Must stay in PadAction's order, since positions are cast straight to and from it: "cancel" at 2
// is PadAction::Cancel.
constexpr const char* kActions[kPadActionCount] = {"none", "decide", "cancel", "up",   "down",
                                                   "left", "right",  "skip",   "menu", "history"};

// Exact, case-sensitive match; gives the position in the table, or -1 when the name is not there.
template <size_t N>
int IndexOf(const char* const (&names)[N], std::string_view name) {
  for (size_t k = 0; k < N; ++k)
    if (name == names[k]) return int(k);
  return -1;
}

}  // namespace

void ParseGamepadMapping(std::string_view text, GamepadMapping& mapping, std::vector<std::string>& warnings) {
  ForEachSetting(
      text,
      [&mapping](std::string_view name, std::string_view value) {
        // Both names are looked up before anything is stored, so a bad line leaves the mapping as
        // it was. "x = skip" finds control 8 and action 7, and sets action[8] to PadAction::Skip.
        const int control = IndexOf(kControls, name), action = IndexOf(kActions, value);
        if (control < 0 || action < 0) return false;
        mapping.action[control] = PadAction(action);
        return true;
      },
      [&warnings](int number, std::string_view line) {
        warnings.push_back("line " + std::to_string(number) + ": '" + std::string(line) +
                           "' is not CONTROL = ACTION (see the file's own description)");
      });
}

std::string GamepadMappingPath() { return EngineSettingsPath("gamepad.conf"); }

GamepadMapping LoadGamepadMapping(const std::string& path) {
  GamepadMapping mapping;
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives the defaults without a notice in the log.
  if (!in) return mapping;
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> warnings;
  ParseGamepadMapping(text.str(), mapping, warnings);
  for (const std::string& w : warnings) LogNotice("%s: %s", path.c_str(), w.c_str());
  return mapping;
}

std::string DescribeGamepadMapping(const GamepadMapping& mapping) {
  std::string out;
  for (int c = 0; c < PadState::kControlCount; ++c) {
    out += kControls[c];
    out += " = ";
    // The action is not range-checked here, so the mapping must hold only declared PadAction
    // values.
    out += kActions[int(mapping.action[c])];
    out += '\n';
  }
  return out;
}

// Out of range gives an empty string rather than null, so the result can be printed as it is.
const char* GamepadControlName(int control) {
  return control >= 0 && control < PadState::kControlCount ? kControls[control] : "";
}

const char* PadActionName(int action) { return action >= 0 && action < kPadActionCount ? kActions[action] : ""; }

namespace {

// The first index is the `japanese` flag (false 0, true 1); columns follow kControls.
constexpr const char* kControlLabels[2][PadState::kControlCount] = {
    {"A", "B", "Back", "Start", "D-pad up", "D-pad down", "D-pad left", "D-pad right", "X", "Y", "Left shoulder",
     "Right shoulder", "Left trigger", "Right trigger"},
    {"A", "B", "バック", "スタート", "十字キー上", "十字キー下", "十字キー左", "十字キー右", "X", "Y", "Lボタン", "Rボタン",
     "Lトリガー", "Rトリガー"},
};
// Columns follow kActions.
constexpr const char* kActionLabels[2][kPadActionCount] = {
    {"nothing", "decide (left click, Enter)", "cancel (right click, Escape)", "up", "down", "left", "right",
     "skip (Ctrl, held)", "menu bar", "history (wheel up)"},
    {"なし", "決定（左クリック・Enter）", "キャンセル（右クリック・Escape）", "上", "下", "左", "右",
     "スキップ（Ctrl、押している間）", "メニューバー", "履歴（ホイール上）"},
};

}  // namespace

const char* GamepadControlLabel(int control, bool japanese) {
  return control >= 0 && control < PadState::kControlCount ? kControlLabels[japanese][control] : "";
}

const char* PadActionLabel(int action, bool japanese) {
  return action >= 0 && action < kPadActionCount ? kActionLabels[japanese][action] : "";
}

bool SaveGamepadMapping(const std::string& path, const GamepadMapping& mapping) {
  std::error_code ec;
  // With `ec` passed, a failure here does not throw; the write below then decides the result.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // The whole file is replaced, so comments a player added are not carried over.
  const std::string text = "# The gamepad of TPX: CONTROL = ACTION, one a line.\n" + DescribeGamepadMapping(mapping);
  return WriteNativeFileAtomically(path.c_str(), text.data(), text.size());
}
