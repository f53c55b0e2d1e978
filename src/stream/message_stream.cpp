/*
 * Passes each event to the listeners in order of attachment. Listeners must not attach or detach
 * during an event, because the loops walk listeners_ itself.
 */
#include "stream/message_stream.h"

#include <algorithm>

void HMessageStream::Attach(MessageListener* listener) {
  // A listener attached twice would otherwise receive each event twice.
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void HMessageStream::Detach(MessageListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void HMessageStream::Begun(int styler, std::string_view utf8) {
  // Two passes, so every listener has seen MessageBegun before any gets MessageStarted.
  for (MessageListener* l : listeners_) l->MessageBegun(styler);
  for (MessageListener* l : listeners_) l->MessageStarted(styler, utf8);
}

void HMessageStream::Completed(int styler, std::string_view utf8) {
  for (MessageListener* l : listeners_) l->MessageCompleted(styler, utf8);
}

void HMessageStream::Cleared(int styler) {
  for (MessageListener* l : listeners_) l->PageCleared(styler);
}
