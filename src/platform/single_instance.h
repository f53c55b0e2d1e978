// SingleInstance: the named object that lets only one copy of the game run per user, and the
// channel through which "/KILL" asks the running copy to close. Implemented by the Qt backend
// (a local server); headless runs do not use one, so any number of them run side by side.
#pragma once

#include <functional>

// The name one running copy holds (the backend adds the user id).
inline constexpr char kSingleInstanceName[] = "TPX Version 1.22";

struct SingleInstance {
  virtual ~SingleInstance() = default;
  // Claims the name for this process. False when another copy holds it (this copy then ends
  // quietly). onKill runs on the engine's thread, from the window's event processing, when a
  // second process sends the kill request.
  virtual bool Claim(const char* name, std::function<void()> onKill) = 0;
  // Asks the copy holding the name to close without asking. False when none runs.
  virtual bool SendKill(const char* name) = 0;
};
