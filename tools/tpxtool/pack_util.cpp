#include "pack_util.h"

#include <cstring>

#include "platform/file.h"
#include "res/exception.h"

std::string ToolDisplayName(const std::string& cp932) {
  std::string utf8;
  return Cp932ToUtf8(cp932, utf8) ? utf8 : cp932;
}

std::string ToolMessage(const HException& e) {
  std::string utf8;
  if (Cp932ToUtf8(e.message, utf8)) return utf8;
  // A message cut at 127 bytes may end inside a double-byte character.
  std::string text = e.message;
  if (!text.empty()) text.pop_back();
  return Cp932ToUtf8(text, utf8) ? utf8 + "?" : std::string(e.message);
}

bool IsHelpOption(const char* arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }
