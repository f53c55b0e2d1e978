// HMessageLog: the message stream written to the engine's log, so a headless run shows what
// the player would read: each completed message at the info level ("message N: TEXT", line
// breaks written as "\n"), the begun and cleared events at the debug level.
#pragma once

#include "stream/message_stream.h"

struct HMessageLog : MessageListener {
  void MessageBegun(int styler) override;
  void MessageCompleted(int styler, std::string_view utf8) override;
  void PageCleared(int styler) override;
};
