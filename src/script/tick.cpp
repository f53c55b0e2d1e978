// One frame of the game: HSystem::Tick, in its fixed order.
#include "app/application.h"
#include "script/system.h"

void HSystem::Tick() {
  HApplication& app = *theApp;
  if (saveRequest != 0) {
    HandleSaveRequest();
    app.elapsed = 0;
  }
  if (loadRequest != 0) {
    HandleLoadRequest();
    app.elapsed = 0;
  }
  uint32_t t0 = app.Now();
  SampleInput();
  AdvanceSound(app.elapsed);
  // A thread started or woken by an earlier one runs in this same tick when its number is
  // higher: the loop simply has not reached it yet.
  for (int n = 0; n < kThreadCount; ++n) RunThread(n);
  AdvanceTimers(app.elapsed);
  int32_t m = app.elapsed;
  if (app.input.SkipHeld() || motionSkipOnce) {
    m = -m;
    motionSkipOnce = false;
  }
  AdvanceMotions(m);
  RenderFrame(m);
  if (app.frameTimeValid) app.elapsed = app.MeasureStep(t0);
  else app.frameTimeValid = true;
  app.input.wheel = 0;
}
