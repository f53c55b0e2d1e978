// The message stream's Qt listeners: the clipboard (--text-clipboard: each completed message
// becomes the clipboard's text, for the readers' tools that watch it) and accessibility (the
// game area's accessible description is the current message, announced to screen readers).
#pragma once

#include "stream/message_stream.h"

class QWidget;

class QtMessageClipboard : public MessageListener {
 public:
  void MessageCompleted(int styler, std::string_view utf8) override;
};

class QtMessageAccessibility : public MessageListener {
 public:
  explicit QtMessageAccessibility(QWidget* gameArea) : area_(gameArea) {}
  void MessageCompleted(int styler, std::string_view utf8) override;
  void PageCleared(int styler) override;

 private:
  QWidget* area_;
};
