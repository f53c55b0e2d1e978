// Dissolve and DissolveWait (members of HSystem), the transition hooks of start-up and of the
// thread wait, and the frame: the tree, then the dissolve layer and the restore fade.
#include "app/application.h"
#include "gfx/transition.h"
#include "platform/window.h"
#include "script/system.h"

void HSystem::InitLayers() { transitions.InitLayers(scene.view.clientWidth, scene.view.clientHeight); }

bool HSystem::DissolveInProgress() { return transitions.InProgress(); }

// Dissolve(duration, source, soft, x, y, w, h): an Int source fades out to that colour (1–255)
// over the rectangle; a String or Text source names a mask to dissolve through from the
// picture shown last (soft: the boolean true); any other source fades in again.
void HSystem::Dissolve(HValue* args) {
  if (!IsIntIn(args[0], 1, 30000)) return;
  const int duration = args[0].i;
  const HValue& source = args[1];
  if (source.type == HValueType::Int) {
    int rect[4];
    bool given[4];
    for (int i = 0; i < 4; ++i) {
      given[i] = args[3 + i].type == HValueType::Int;
      rect[i] = given[i] ? args[3 + i].i : 0;
    }
    transitions.StartFadeOut(duration, source.i, rect, given, scene.view.clientWidth, scene.view.clientHeight);
  } else if (const char* request = AsString(source)) {
    transitions.StartMaskDissolve(duration, args[2].type == HValueType::True, request, theApp->backBuffer,
                                  scene.workGraph, theApp->packs);
  } else {
    transitions.StartFadeIn(duration);
  }
}

void HSystem::DissolveWait(HValue* args) {
  if (transitions.dissolveState == HTransitions::Idle) return;
  HThread& t = Current();
  if (args[0].type == HValueType::False) {
    t.result = HValue::True();
    return;
  }
  t.state |= HThread::WaitDissolve;
  t.yieldNow = true;
}

void HSystem::LayTransitions(int motionElapsed, int fadeElapsed) {
  HGraph& back = theApp->backBuffer;
  transitions.DissolveStep(motionElapsed, back, scene.workGraph, scene.colors);
  transitions.FadeStep(fadeElapsed, back);
}
