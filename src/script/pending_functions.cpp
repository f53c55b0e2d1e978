// Handlers and hooks of subsystems that are not built yet. Each is registered under its
// name and argument count, so every script links, but it does nothing: the result stays
// False and no state changes. A subsystem that lands moves its family out of this file into
// its own folder (the definitions here must then go, or the link fails with a duplicate).
// The list is kept in src/script/README.md.
#include "script/system.h"

// ---- Movies (1): pending the movie player ----
void HSystem::MoviePlay(HValue*) {}
