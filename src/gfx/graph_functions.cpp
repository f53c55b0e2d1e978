// GraphLoad and GraphRGB, and the scene's part of the tick and of start-up: InitScene and
// RenderFrame (draw the prim tree into the back buffer and present it).
#include "app/application.h"
#include "gfx/scene.h"
#include "platform/window.h"
#include "script/system.h"

void HSystem::GraphLoad(HValue* args) {
  if (!IsIntIn(args[0], 0, 255)) return;
  const char* name = AsString(args[1]);
  if (!name) return;
  scene.graphs[args[0].i].LoadVisual(theApp->packs, name);
}

void HSystem::GraphRGB(HValue* args) {
  if (!IsIntIn(args[0], 0, 255)) return;
  int k[3];
  for (int i = 0; i < 3; ++i) k[i] = IsIntIn(args[1 + i], 0, 200) ? args[1 + i].i : 100;
  scene.graphs[args[0].i].Tint(k[0], k[1], k[2]);
}

void HSystem::InitScene() { scene.InitScene(theApp->clientWidth, theApp->clientHeight); }

// The message-window colour of tiles with colour -1: configuration slots 5, 6, 7, 8 (red,
// green, blue, alpha), each cut to its low 8 bits.
static uint32_t MessageWindowColor(const HSystem& system) {
  const uint32_t r = uint32_t(system.GetSystemVariable(5)) & 0xFF, g = uint32_t(system.GetSystemVariable(6)) & 0xFF;
  const uint32_t b = uint32_t(system.GetSystemVariable(7)) & 0xFF, a = uint32_t(system.GetSystemVariable(8)) & 0xFF;
  return a << 24 | r << 16 | g << 8 | b;
}

// One frame of the tick: the text stylers' printing step (with the true time step: printing
// is never skipped by the negated one), the prim tree drawn from prim 0 over the last frame,
// the dissolve layer (with the tick's possibly negated step) and the restore fade laid over
// it, then the back buffer handed to the window (the headless window keeps it).
void HSystem::RenderFrame(int step) {
  AdvanceTextStylers(theApp->stylers, theApp->elapsed);
  Render(step, 0);
}

// Only what changed since the last frame is drawn and shown (see HScene::DrawFrame). The
// damage is exact (every write into the back buffer is either one of the frame's steps or
// bumps its revision, which makes the damage the whole frame), so the window may copy only it.
void HSystem::Render(int motionElapsed, int fadeElapsed) {
  HGraph& back = theApp->backBuffer;
  scene.messageWindowColor = MessageWindowColor(*this);
  scene.DrawFrame(back);
  LayTransitions(motionElapsed, fadeElapsed);
  scene.FinishFrame(back);
  const HDamage& changed = scene.frame.damage;
  if (theApp->window && back.pixels)
    theApp->window->PresentExactChanges(back.pixels, back.width, back.height, back.Stride(), changed.rects, changed.count);
}
