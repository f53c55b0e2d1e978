// The engine's log: one line per message on standard error, "tpx: LEVEL: TEXT", filtered by
// the level the command line sets (--log-level error|warn|info|debug, default warn). Texts
// are UTF-8; cp932 texts of the engine go through LogCp932.
//
// The failure detail: where a fatal message is about a file, the code that raises it first
// records what it tried (the folder searched, the request and the archives looked in). The
// next message box written to standard error appends it, so the player sees the path the
// message box itself has no room for. Detail and level are process-wide, used from the
// engine's thread only.
#pragma once

#include <string>

enum class LogLevel { Error = 0, Warn = 1, Info = 2, Debug = 3 };

void SetLogLevel(LogLevel level);
LogLevel CurrentLogLevel();
inline bool LogEnabled(LogLevel level) { return static_cast<int>(level) <= static_cast<int>(CurrentLogLevel()); }
// Parses "error", "warn", "info" or "debug"; false for anything else.
bool ParseLogLevel(const std::string& text, LogLevel& level);

// One line at that level, printf rules; a line break in the text is written as "\n".
void Log(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// A notice for the player: "tpx: TEXT", shown at the warn level and above.
void LogNotice(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A cp932 text (bytes that do not convert shown as \xNN), at that level, after `prefix`.
void LogCp932(LogLevel level, const char* prefix, const char* cp932);

void SetFailureDetail(const std::string& utf8);
// The detail recorded since the last call, and clears it.
std::string TakeFailureDetail();
// The detail recorded, left in place (an error box shows it before the log line takes it).
const std::string& FailureDetail();

// A message box as one line of standard error: "tpx: KIND: TEXT" with the failure detail,
// if any, after " — ". Error boxes are written at the error level, the others at warn.
void LogMessageBox(const char* kind, const char* cp932Text);
