/*
 * Writes message events as log lines numbered by styler.
 */
#include "stream/message_log.h"

#include "platform/log.h"

void HMessageLog::MessageBegun(int styler) { Log(LogLevel::Debug, "message %d begun", styler); }

void HMessageLog::MessageCompleted(int styler, std::string_view utf8) {
  // A string_view need not end in NUL, so its length is passed as the precision.
  Log(LogLevel::Info, "message %d: %.*s", styler, int(utf8.size()), utf8.data());
}

void HMessageLog::PageCleared(int styler) { Log(LogLevel::Debug, "message %d page cleared", styler); }
