// SingleInstance: one running copy per user and game folder, and the channel through which
// "/KILL" (--kill) asks a running copy to close and a second start asks it to come to the
// front. Implemented by the Qt backend (an flock'ed claim, then a local server listening on a
// thread of its own, so a copy whose script never yields still hears the kill request);
// headless runs do not use one, so any number of them run side by side.
#pragma once

#include <functional>

// The name every claim and server name starts with (the backend adds the user id and a hash
// of the game folder).
inline constexpr char kSingleInstanceName[] = "TPX Version 1.22";

struct SingleInstance {
  virtual ~SingleInstance() = default;
  // Claims `gameFolder` for this process. False when another copy plays that game: it has been
  // asked to raise its window, one line on standard error says so, and this copy ends quietly.
  // A kill request first sets the stop request (from the listener's own thread, so a script
  // that loops without yielding is stopped too), then runs onKill on the engine's thread, from
  // the window's event processing.
  virtual bool Claim(const char* gameFolder, std::function<void()> onKill) = 0;
};
