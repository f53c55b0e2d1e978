// Screenshots of the back buffer (`tpx --shot TICK:FILE.png`) and the back buffer's creation
// at start-up.
#pragma once

#include <cstdint>

struct HApplication;

// The back buffer at the client size, opaque 32-bit RGB (start-up, after the script image set
// the client size).
void CreateBackBuffer(HApplication& app);
// Writes every --shot whose tick is the tick just run (app.ticksRun) as an RGB PNG. A file
// that cannot be written ends the run with "'%s'の作成に失敗しました".
void WriteShots(HApplication& app);
