// The engine's own settings files, kept in $XDG_CONFIG_HOME/tpx/ (~/.config/tpx/ without it),
// never in a game's saves: the path of one, and their "NAME = VALUE" lines ('#' starts a
// comment, blank lines are skipped, spaces around both sides are dropped).
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The path of settings file `name`; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string EngineSettingsPath(const char* name);

// Calls `apply(name, value)` for each setting line of `text`. A line without '=', or one that
// `apply` refuses (returns false), is handed to `refused` with its line number, trimmed.
void ForEachSetting(std::string_view text, const std::function<bool(std::string_view, std::string_view)>& apply,
                    const std::function<void(int, std::string_view)>& refused);
