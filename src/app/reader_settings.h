// The readers' settings of the engine's own, beside gamepad.conf: the text hook, the clipboard
// and self-voicing kept for every run in $XDG_CONFIG_HOME/tpx/readers.conf (else
// ~/.config/tpx/readers.conf), never in a game's save. One "NAME = VALUE" a line, '#' starts a
// comment:
//
//   text-hook = PORT        serve each message on ws://127.0.0.1:PORT (1-65535; off: none)
//   text-clipboard = on     copy each message to the clipboard
//   self-voicing = on       read each message aloud from the start
//   speech-rate = WPM       the reading speed, 80-450 words a minute
//   speech-start = on       read as a message starts, not once complete
//
// They are read before the command line, so an option given there wins. A line that cannot be
// understood is reported and skipped; the rest still applies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct HOptions;

// The file's path (empty when neither XDG_CONFIG_HOME nor HOME is set).
std::string ReaderSettingsPath();

// Applies the settings of `text` to `options`; a warning for each line that was skipped.
void ParseReaderSettings(std::string_view text, HOptions& options, std::vector<std::string>& warnings);

// Applies the file at `path` when there is one (its warnings logged as notices).
void LoadReaderSettings(const std::string& path, HOptions& options);
