// HTransitions: the screen transitions laid over every freshly drawn frame — the dissolve
// layer (fading the screen or a rectangle of it out to a colour of the colour table and back,
// or dissolving from the captured last picture to the new scene through a greyscale mask, with
// a hard or a soft edge) and the restore fade, a fixed black layer that hides the restore of a
// saved game. The previous picture and the mask live in the scene's work graph (colour bytes
// and alpha bytes). None of this is part of a game save.
#pragma once

#include <cstdint>

#include "gfx/scene.h"

struct HPackManager;

struct HTransitions {
  enum : int32_t { Idle = 0, Covered = 1, FadingIn = 2, FadingOut = 3, MaskHard = 4, MaskSoft = 5 };

  HPrim dissolveLayer = {};  // a tile: x, y, w, h and alpha are used
  int32_t dissolveState = Idle;
  int32_t dissolveColor = 1;
  int32_t dissolveDuration = 0;
  int32_t dissolveElapsed = 0;
  // The restore fade: a tile over the whole client area in opaque black.
  HPrim loadFadeLayer = {};
  int32_t loadFadeState = Idle;  // Idle, Covered, FadingIn or FadingOut
  int32_t loadFadeDuration = 0;
  int32_t loadFadeElapsed = 0;

  // Start-up: both layers tiles at (0, 0) of the client size, both idle, colour 1.
  void InitLayers(int clientWidth, int clientHeight);

  // The dissolve's share of a frame, after the tree is drawn into `back`; `step` may be the
  // skip signal (negative), which ends any transition at once (a fade out ends covered).
  void DissolveStep(int step, HGraph& back, const HGraph& work, const uint32_t* colors);
  // The restore fade's share, after DissolveStep.
  void FadeStep(int step, HGraph& back);
  // out: the fade to black (state 3); in: the fade back (state 2); 600 ms each.
  void StartRestoreFade(bool out);
  // True while a fade or dissolve runs (DissolveWait waits for its end).
  bool InProgress() const { return dissolveState > Covered; }

  // `Dissolve` of the script, once its arguments are decoded: a fade out to `color` (1–255;
  // another value starts no fade), over (x, y, w, h) (a missing one: the client area's).
  void StartFadeOut(int duration, int color, const int (&rect)[4], const bool (&given)[4], int clientWidth,
                    int clientHeight);
  // A fade in from the colour of the last fade, over the last rectangle.
  void StartFadeIn(int duration);
  // A mask dissolve: the last picture captured, the mask loaded, then state 4 or 5.
  void StartMaskDissolve(int duration, bool soft, const char* request, const HGraph& back, HGraph& work,
                         HPackManager& packs);
};

// Copy the blue, green and red bytes of every `back` pixel into `work`, leaving its alpha.
void CaptureScreen(const HGraph& back, HGraph& work);
// Load MASK data through the pack manager into the alpha bytes of `work`. Data that is not
// visual data of kind 3, or whose payload is shorter than its header announces, raises
// "MASKデータ以外(%s)を読み込みました"; a mask of another size than the work graph
// "MASKデータ(%s)のサイズがウィンドウサイズと違います".
void LoadMask(HPackManager& packs, const char* request, HGraph& work);
// The same check and copy for data already in memory (the part of LoadMask after the read).
void LoadMaskData(const uint8_t* data, int32_t size, const char* request, HGraph& work);
