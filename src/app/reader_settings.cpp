// The readers' settings file: parsed line by line into the options a run starts with.
#include "app/reader_settings.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "app/options.h"
#include "platform/log.h"
#include "platform/settings_file.h"

namespace {

// "on"/"off" (also yes/no, true/false, 1/0); false when it is none of them.
bool ParseSwitch(std::string_view value, bool& on) {
  // A match sets `on` through the comma operator and returns true. The comparison is exact, so
  // "On" matches neither list and leaves `on` as it was.
  for (std::string_view yes : {"on", "yes", "true", "1"})
    if (value == yes) return on = true, true;
  for (std::string_view no : {"off", "no", "false", "0"})
    if (value == no) return on = false, true;
  return false;
}

// Accepts only a value that is a number from end to end: "80x", "+80", an empty value or one too
// large for int32_t fails. `out` is written only on success, so a rejected line keeps the earlier
// setting.
bool ParseWhole(std::string_view value, int32_t low, int32_t high, int32_t& out) {
  int32_t n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || n < low || n > high) return false;
  out = n;
  return true;
}

// One setting; false when the name is unknown or the value does not fit it.
bool ApplySetting(std::string_view name, std::string_view value, HOptions& o) {
  if (name == "text-hook") {
    bool on = true;
    // Only an "off" word ends here, with port 0. "on" goes on to ParseWhole and is refused, as it
    // names no port, while "1" goes on and becomes port 1.
    if (ParseSwitch(value, on) && !on) return o.textHookPort = 0, true;
    return ParseWhole(value, 1, 65535, o.textHookPort);
  }
  if (name == "text-clipboard") return ParseSwitch(value, o.textClipboard);
  if (name == "self-voicing") return ParseSwitch(value, o.selfVoicing);
  if (name == "speech-start") return ParseSwitch(value, o.speechAtStart);
  if (name == "speech-rate") return ParseWhole(value, 80, 450, o.speechRate);
  return false;
}

}  // namespace

std::string ReaderSettingsPath() { return EngineSettingsPath("readers.conf"); }

void ParseReaderSettings(std::string_view text, HOptions& options, std::vector<std::string>& warnings) {
  ForEachSetting(
      text, [&options](std::string_view name, std::string_view value) { return ApplySetting(name, value, options); },
      [&warnings](int number, std::string_view line) {
        // The line is copied into the message, so a warning does not depend on the lifetime of
        // `text`.
        warnings.push_back("line " + std::to_string(number) + ": '" + std::string(line) +
                           "' is not a setting (text-hook = PORT, text-clipboard = on, self-voicing = on, "
                           "speech-rate = 80-450, speech-start = on)");
      });
}

void LoadReaderSettings(const std::string& path, HOptions& options) {
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened changes nothing and gives no notice.
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> warnings;
  // The temporary from str() lives until this call returns, which keeps the string_view parameter
  // valid throughout.
  ParseReaderSettings(text.str(), options, warnings);
  for (const std::string& w : warnings) LogNotice("%s: %s", path.c_str(), w.c_str());
}
