// --shot and the back buffer's creation.
#include "gfx/shot.h"

#include <string>

#include "app/application.h"
#include "platform/png.h"
#include "res/exception.h"
#include "res/messages.h"

// Sizes the back buffer to the client area and writes the requested screenshots whose tick matches
// the one just run.
void CreateBackBuffer(HApplication& app) {
  app.backBuffer.CreateSurface(static_cast<int16_t>(app.clientWidth), static_cast<int16_t>(app.clientHeight),
                               PixelFormat32bppRGB);
}

void WriteShots(HApplication& app) {
  for (const HShot& shot : app.options.shots) {
    if (shot.tick != app.ticksRun) continue;
    const HGraph& back = app.backBuffer;
    std::string error;
    // A back buffer without pixels is reported like a failed write, under the shot's file name.
    if (!back.pixels || !WritePng(shot.file.c_str(), back.pixels, back.width, back.height, back.Stride(), false, error))
      RaiseFileException(kMsgFileCreateFailed, shot.file.c_str());
  }
}
