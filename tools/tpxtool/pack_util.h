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

// A failure a verb reports itself: shown as "tpxtool TOOL VERB: text", exit status 1.
struct ToolError {
  std::string text;
};
// A wrong command line found by a verb: shown as "tpxtool TOOL VERB: text" with a pointer to
// --help, exit status 2.
struct UsageError {
  std::string text;
};

// Exit statuses of every tpxtool command.
inline constexpr int kToolFailed = 1;
inline constexpr int kToolBadCommandLine = 2;

// An engine message in English for the toolkit's users: the engine's fatal messages are
// Japanese (the game's players see them); a file the message names gets the system's reason
// ("No such file or directory") when one can be found. Other messages are shown as they are.
std::string EnglishEngineMessage(const HException& e);
// "PATH: REASON" for a file that cannot be opened for reading; empty when it can.
std::string UnreadableReason(const std::string& path);
// "PATH: REASON" for a file that cannot be created; empty when nothing stands in the way.
std::string UnwritableReason(const std::string& path);

struct ToolVerb {
  const char* name;
  int (*run)(int argc, char** argv);  // the arguments after the verb
};

// Runs `tpxtool TOOL VERB ARGS...` (argv[1] is the verb): without a verb the usage goes to
// stderr (status 2), "--help" or "-h" anywhere prints it on stdout (status 0), another verb
// is refused naming the word and the verbs there are (status 2). A ToolError, an engine error
// or a file-system error from the verb is shown as "tpxtool TOOL VERB: message" (status 1), a
// UsageError the same way with status 2.
int RunToolVerbs(const char* tool, const char* usage, std::initializer_list<ToolVerb> verbs, int argc,
                 char** argv);
