// Helpers shared by the pack and hzc1 subcommands of tpxtool: engine errors shown in UTF-8,
// option checks, and the run of a verb ("pack create ...") with its usage and error report.
#pragma once

#include <initializer_list>
#include <string>

struct HException;

// The exception's cp932 message as UTF-8 (bytes that do not convert are shown as '?').
std::string ToolMessage(const HException& e);
// cp932 text as UTF-8 for display; falls back to the raw bytes.
std::string ToolDisplayName(const std::string& cp932);
// True for "--help" / "-h".
bool IsHelpOption(const char* arg);

// A failure a verb reports itself: shown as "tpxtool TOOL: text", exit status 1.
struct ToolError {
  std::string text;
};

struct ToolVerb {
  const char* name;
  int (*run)(int argc, char** argv);  // the arguments after the verb
};

// Runs `tpxtool TOOL VERB ARGS...` (argv[1] is the verb): without a verb the usage goes to
// stderr (status 2), "--help" or "-h" anywhere prints it on stdout (status 0), another verb
// is refused with the usage (status 2). A ToolError, an engine error or a file-system error
// from the verb is shown as "tpxtool TOOL: message" (status 1).
int RunToolVerbs(const char* tool, const char* usage, std::initializer_list<ToolVerb> verbs, int argc,
                 char** argv);
