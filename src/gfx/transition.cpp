// The dissolve layer and the restore fade: starting them, their share of every frame, the
// screen capture and the mask.
#include "gfx/transition.h"

#include "gfx/mix_rows.h"
#include "gfx/render.h"
#include "res/exception.h"
#include "res/messages.h"
#include "res/pack.h"

namespace {

// Clears the whole record first, so a layer starts with alpha 0. The links are set to -1 because 0
// is a valid prim number; the layer hangs in no group and is drawn by passing the record straight
// to FillRect.
void MakeLayer(HPrim& layer, int w, int h) {
  layer = HPrim{};
  layer.kind = kPrimTile;
  layer.visible = 1;
  layer.parent = layer.link = layer.prev = layer.next = -1;
  layer.scaleX = layer.scaleY = 1000;
  layer.x = layer.y = 0;
  layer.w = int16_t(w);
  layer.h = int16_t(h);
}

// The time after `elapsed` + `step` (summed in 64 bits, kept within int32) and whether the
// transition ends with it.
bool Ends(int32_t& elapsed, int step, int32_t duration) {
  // The end test uses the unclamped sum. A negative step ends the transition at once, whatever
  // time is left.
  const int64_t e = int64_t(elapsed) + step;
  elapsed = int32_t(e > INT32_MAX ? INT32_MAX : e < INT32_MIN ? INT32_MIN : e);
  return step < 0 || e >= duration;
}

// The layer's alpha while fading: 255 at the start of a fade in, rising from 0 in a fade out.
uint8_t FadeAlpha(int32_t state, int32_t e, int32_t T) {
  // With e = 150 and T = 600, `up` is 150 * 255 / 600 = 63, so a fade out gives 63 and a fade in
  // 192. A duration of 0 or less counts as complete and avoids the division.
  const int32_t up = T > 0 ? e * 255 / T : 255;
  return uint8_t(state == HTransitions::FadingIn ? 255 - up : up);
}

}  // namespace

void HTransitions::InitLayers(int clientWidth, int clientHeight) {
  MakeLayer(dissolveLayer, clientWidth, clientHeight);
  MakeLayer(loadFadeLayer, clientWidth, clientHeight);
  dissolveState = loadFadeState = Idle;
  dissolveColor = 1;
}

void HTransitions::DissolveStep(int step, HGraph& back, const HGraph& work, const uint32_t* colors) {
  // Covered takes no time here: a finished fade out keeps its colour on screen until another
  // transition is started. The other transitions end in Idle and draw nothing in that same step.
  if (dissolveState > Covered && Ends(dissolveElapsed, step, dissolveDuration))
    dissolveState = dissolveState == FadingOut ? Covered : Idle;
  const int32_t e = dissolveElapsed, T = dissolveDuration;
  switch (dissolveState) {
    case Covered:
    case FadingIn:
    case FadingOut: {
      dissolveLayer.alpha = dissolveState == Covered ? 255 : FadeAlpha(dissolveState, e, T);
      // A colour number outside the table falls back to 0 instead of reading past the array.
      const uint32_t c = dissolveColor >= 0 && dissolveColor < HScene::kColorCount ? colors[dissolveColor] : 0;
      FillRect(back, 0, 0, dissolveLayer, c);
      break;
    }
    case MaskHard:
    case MaskSoft: {
      // The back buffer and the work graph have the client's size and one layout: pixel i
      // of one is pixel i of the other.
      if (!back.pixels || !work.pixels || back.width != work.width || back.height != work.height) break;
      const int n = back.width * back.height;
      // T is above 0 here, since a mask dissolve started with a duration of 0 or less has already
      // ended at its first step. Halfway, at e = 500 of T = 1000, the hard form gets 127 and the
      // soft form 256.
      if (dissolveState == MaskHard) HardDissolveRow(back.pixels, work.pixels, n, uint8_t(e * 255 / T));
      else SoftDissolveRow(back.pixels, work.pixels, n, e * 512 / T);
      back.Touch();
      break;
    }
    default:
      break;
  }
}

void HTransitions::FadeStep(int step, HGraph& back) {
  // Unlike the dissolve, Covered is timed here too. With steps of 16 and a duration of 600, the
  // 38th step reaches 608 and draws full black; the 39th finds the time still past the end and
  // goes to Idle.
  if (loadFadeState != Idle && Ends(loadFadeElapsed, step, loadFadeDuration))
    loadFadeState = loadFadeState == FadingOut ? Covered : Idle;
  if (loadFadeState == Idle) return;
  loadFadeLayer.alpha = loadFadeState == Covered ? 255 : FadeAlpha(loadFadeState, loadFadeElapsed, loadFadeDuration);
  FillRect(back, 0, 0, loadFadeLayer, 0xFF000000u);
}

void HTransitions::StartRestoreFade(bool out) {
  loadFadeState = out ? FadingOut : FadingIn;
  loadFadeDuration = 600;
  loadFadeElapsed = 0;
}

void HTransitions::StartFadeOut(int duration, int color, const int (&rect)[4], const bool (&given)[4],
                                int clientWidth, int clientHeight) {
  dissolveDuration = duration;
  dissolveElapsed = 0;
  // A colour outside 1 to 255 leaves state and colour as they were, yet the time and rectangle are
  // still replaced.
  if (color >= 1 && color <= 255) {
    dissolveState = FadingOut;
    dissolveColor = color;
  }
  int16_t* fields[4] = {&dissolveLayer.x, &dissolveLayer.y, &dissolveLayer.w, &dissolveLayer.h};
  const int defaults[4] = {0, 0, clientWidth, clientHeight};
  // Each field falls back separately: with only x and y given, the layer keeps the client's width
  // and height.
  for (int i = 0; i < 4; ++i) *fields[i] = int16_t(given[i] ? rect[i] : defaults[i]);
}

// Colour and rectangle stay as last set, so the fade in uncovers the same area that a preceding
// fade out covered.
void HTransitions::StartFadeIn(int duration) {
  dissolveDuration = duration;
  dissolveElapsed = 0;
  dissolveState = FadingIn;
}

// The screen is captured before the mask is read: a mask that fails leaves it captured.
void HTransitions::StartMaskDissolve(int duration, bool soft, const char* request, const HGraph& back, HGraph& work,
                                     HPackManager& packs) {
  dissolveDuration = duration;
  dissolveElapsed = 0;
  CaptureScreen(back, work);
  LoadMask(packs, request, work);
  // Set last, so a mask that raises an exception does not start the dissolve.
  dissolveState = soft ? MaskSoft : MaskHard;
}

void CaptureScreen(const HGraph& back, HGraph& work) {
  if (!back.pixels || !work.pixels || back.width != work.width || back.height != work.height) return;
  CaptureRow(work.pixels, back.pixels, back.width * back.height);
  work.Touch();
}

void LoadMask(HPackManager& packs, const char* request, HGraph& work) {
  packs.Load(request);
  try {
    LoadMaskData(packs.loaded.data, packs.loaded.size, request, work);
  } catch (...) {
    // Needs the loaded bytes, so it runs before the buffer is emptied; the exception then goes on
    // to the caller.
    ExplainRefusedVisual(packs, request, HVisualUse::Mask, work.width, work.height);
    packs.loaded.Resize(0);
    throw;
  }
  packs.loaded.Resize(0);
}

// Every check comes before the first write, so a refused mask leaves the work graph's pixels
// unchanged.
void LoadMaskData(const uint8_t* data, int32_t size, const char* request, HGraph& work) {
  if (!HVisualHeader::HasMagic(data, size) || size < kVisualHeaderSize) RaiseException(kMsgNotMaskData, request);
  const HVisualHeader h = HVisualHeader::Read(data);
  if (h.kind != kVisualMask) RaiseException(kMsgNotMaskData, request);
  if (h.width != work.width || h.height != work.height) RaiseException(kMsgMaskSizeMismatch, request);
  const int64_t payload = h.PayloadSize();
  if (payload < 0 || payload > int64_t(size) - kVisualHeaderSize) RaiseException(kMsgNotMaskData, request);
  const uint8_t* m = data + kVisualHeaderSize;
  uint8_t* out = reinterpret_cast<uint8_t*>(work.pixels);
  // Byte 3 of a little-endian 0xAARRGGBB pixel is its alpha: mask byte 2 goes to out[11]. The
  // captured colours in the other three bytes survive, so one graph carries both picture and mask.
  for (int64_t i = 0; i < payload; ++i) out[i * 4 + 3] = m[i];
  work.Touch();
}
