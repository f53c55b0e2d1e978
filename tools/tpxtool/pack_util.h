// Helpers shared by the pack and hzc1 subcommands of tpxtool: engine errors shown in UTF-8,
// option checks.
#pragma once

#include <string>

struct HException;

// The exception's cp932 message as UTF-8 (bytes that do not convert are shown as '?').
std::string ToolMessage(const HException& e);
// cp932 text as UTF-8 for display; falls back to the raw bytes.
std::string ToolDisplayName(const std::string& cp932);
// True for "--help" / "-h".
bool IsHelpOption(const char* arg);
