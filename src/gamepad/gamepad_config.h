// The gamepad mapping as the player keeps it: the engine's own settings, beside the library's
// ($XDG_CONFIG_HOME/tpx/gamepad.conf, else ~/.config/tpx/gamepad.conf), never in a game's
// system save. One line a control, "CONTROL = ACTION", '#' starting a comment:
//
//   CONTROL: a b x y back start up down left right lb rb lt rt
//   ACTION:  none decide cancel up down left right skip menu history
//
// Controls not named keep the default mapping. A line that names no control or no action is
// skipped with a warning, so a mistyped line never takes the pad away.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gamepad/gamepad_mapper.h"

// Applies the lines of `text` to `mapping`; each bad line adds one warning ("line N: ...").
void ParseGamepadMapping(std::string_view text, GamepadMapping& mapping, std::vector<std::string>& warnings);
// The file's path (empty when neither XDG_CONFIG_HOME nor HOME is set).
std::string GamepadMappingPath();
// The mapping from the file, the default where the file says nothing or is missing; warnings go
// to the log.
GamepadMapping LoadGamepadMapping(const std::string& path);
// The mapping in the file's own form, one line a control (for the help and for writing it).
std::string DescribeGamepadMapping(const GamepadMapping& mapping);
// The names the file uses: control k (bit k of PadState::buttons) and action k.
const char* GamepadControlName(int control);
const char* PadActionName(int action);

// Writes the mapping to `path` (its folder made when missing), atomically; false when it
// cannot be written.
bool SaveGamepadMapping(const std::string& path, const GamepadMapping& mapping);
// What the settings page shows of control k and action k, in Japanese or English.
const char* GamepadControlLabel(int control, bool japanese);
const char* PadActionLabel(int action, bool japanese);

