/*
 * Finds a settings file through the environment and splits its text without copying, so the views
 * handed to the callbacks last only as long as the caller's text.
 */
#include "platform/settings_file.h"

#include <cstdlib>

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string EngineSettingsPath(const char* name) {
  // A variable set but empty counts as unset.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return std::string(config) + "/tpx/" + name;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/tpx/" + name;
  return {};
}

void ForEachSetting(std::string_view text, const std::function<bool(std::string_view, std::string_view)>& apply,
                    const std::function<void(int, std::string_view)>& refused) {
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank lines are skipped, so numbers match the file, from 1.
    ++number;
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    // The first '=' splits: "A = b=c" gives "A" and "b=c".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || !apply(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))))
      refused(number, line);
  }
}
