// The engine's entry: the single catch of the HException family.
#include "app/entry.h"

#include <new>
#include <string>

#include "app/application.h"
#include "platform/dialogs.h"
#include "platform/log.h"
#include "res/exception.h"
#include "res/messages.h"
#include "script/line_table.h"

int RunEngine(const HOptions& options, const HPlatform& platform) {
  int status = 0;
  try {
    theApp = new HApplication;
    theApp->options = options;
    theApp->dialogs = platform.dialogs;
    theApp->clock = platform.clock;
    theApp->virtualClock = platform.virtualClock;
    theApp->window = platform.window;
    theApp->singleInstance = platform.singleInstance;
    theApp->movie.player = platform.moviePlayer;
    theApp->glyphRasterizer = platform.glyphRasterizer;
    theApp->sound.audioDevice = platform.audio;
    theApp->sound.media = platform.media;
    theApp->speech = platform.speech;
    theApp->inputSource = platform.inputSource;
    for (MessageListener* listener : platform.messageListeners) theApp->messageStream.Attach(listener);
    if (theApp->Init()) theApp->Run();
  } catch (HException* e) {
    // With a line table beside the image: the source line of the call that failed, on a line
    // of its own before the message (whose own line stays as it always was).
    if (const std::string place = CurrentScriptPlace(); !place.empty()) LogNotice("fatal error %s", place.c_str());
    // The caption is the game title, empty until the script image has set it.
    platform.dialogs->ShowError(e->message, theApp ? theApp->gameTitle.Text() : "");
    delete e;
    status = 1;
  } catch (const std::bad_alloc&) {
    // The application object itself (or other general-allocator memory) could not be had:
    // the same message as a heap block that cannot grow, and the same fatal end.
    platform.dialogs->ShowError(kMsgOutOfMemory, theApp ? theApp->gameTitle.Text() : "");
    status = 1;
  }
  delete theApp;
  theApp = nullptr;
  return status;
}
