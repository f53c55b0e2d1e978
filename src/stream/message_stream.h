// The message stream: what the player reads, as the stylers print it, for listeners outside
// the game (self-voicing, the text hook, the clipboard, accessibility, the info log).
//
// The stylers report three events; listeners receive them on the main thread, in order, and
// must not call back into the engine. Texts are UTF-8 as the player sees them: the original or
// its translation, line breaks as '\n', the line-break markers gone. A listener never changes
// what a game can observe: with none attached the stream costs one empty-vector test a print.
#pragma once

#include <string_view>
#include <vector>

struct MessageListener {
  virtual ~MessageListener() = default;
  // A print into styler `styler` started (a new message, not a page shown again).
  virtual void MessageBegun(int /*styler*/) {}
  // Right after MessageBegun: the whole text the print will show, for a listener that goes
  // ahead of the screen (self-voicing set to read as a message starts).
  virtual void MessageStarted(int /*styler*/, std::string_view /*utf8*/) {}
  // The message is complete on screen: its whole text, once per print.
  virtual void MessageCompleted(int /*styler*/, std::string_view /*utf8*/) {}
  // The styler's page was cleared for new text.
  virtual void PageCleared(int /*styler*/) {}
};

// Fans the events out to the attached listeners. Owned by HApplication; listeners are owned
// by whoever attached them and must be detached before they go.
class HMessageStream {
 public:
  void Attach(MessageListener* listener);
  void Detach(MessageListener* listener);
  bool Empty() const { return listeners_.empty(); }

  void Begun(int styler, std::string_view utf8);
  void Completed(int styler, std::string_view utf8);
  void Cleared(int styler);

 private:
  std::vector<MessageListener*> listeners_;
};
