// The readers' settings file: parsed line by line into the options a run starts with.
#include "app/reader_settings.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/options.h"
#include "platform/log.h"

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "on"/"off" (also yes/no, true/false, 1/0); false when it is none of them.
bool ParseSwitch(std::string_view value, bool& on) {
  for (std::string_view yes : {"on", "yes", "true", "1"})
    if (value == yes) return on = true, true;
  for (std::string_view no : {"off", "no", "false", "0"})
    if (value == no) return on = false, true;
  return false;
}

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

std::string ReaderSettingsPath() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return std::string(config) + "/tpx/readers.conf";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/tpx/readers.conf";
  return {};
}

void ParseReaderSettings(std::string_view text, HOptions& options, std::vector<std::string>& warnings) {
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos ||
        !ApplySetting(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), options))
      warnings.push_back("line " + std::to_string(number) + ": '" + std::string(line) +
                         "' is not a setting (text-hook = PORT, text-clipboard = on, self-voicing = on, "
                         "speech-rate = 80-450, speech-start = on)");
  }
}

void LoadReaderSettings(const std::string& path, HOptions& options) {
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> warnings;
  ParseReaderSettings(text.str(), options, warnings);
  for (const std::string& w : warnings) LogNotice("%s: %s", path.c_str(), w.c_str());
}
