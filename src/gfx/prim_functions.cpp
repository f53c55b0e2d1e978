// The prim and colour system functions. Every handler checks its own arguments: a prim
// number that is not an Int in range makes the call do nothing; an optional argument that
// is not an Int leaves its field unchanged.
#include "app/application.h"
#include "gfx/scene.h"
#include "script/system.h"

namespace {

bool IsInt(const HValue& v) { return v.type == HValueType::Int; }
// Keeps the low 16 bits without limiting the value: 70000 becomes 4464 and 40000 becomes -25536.
int16_t Low16(const HValue& v) { return static_cast<int16_t>(v.i); }
// Both limits must fit 16 bits, as the result is narrowed. With 100 and 10000, a value of 50 gives
// 100 and 20000 gives 10000.
int16_t Clamp(int32_t v, int32_t lo, int32_t hi) { return static_cast<int16_t>(v < lo ? lo : v > hi ? hi : v); }
// Angles in tenths of a degree, 0–3599; -1 becomes 3599.
int16_t Angle(int32_t v) {
  // The remainder takes the sign of v, so negative angles need the correction: -7250 leaves -50,
  // which becomes 3550.
  int32_t r = v % 3600;
  return static_cast<int16_t>(r < 0 ? r + 3600 : r);
}
void SetIfInt(int16_t& field, const HValue& v) {
  if (IsInt(v)) field = Low16(v);
}

}  // namespace

// Sets no field itself beyond what SetKind does.
void HSystem::PrimSetNull(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  scene.SetKind(args[0].i, kPrimNull);
}

void HSystem::PrimSetSprt(HValue* args) {
  // Both numbers are checked before SetKind, so a bad graph number leaves the prim as it was.
  if (!IsIntIn(args[0], 1, 1023) || !IsIntIn(args[1], 0, 255)) return;
  HPrim& p = scene.SetKind(args[0].i, kPrimSprite);
  // The fields are set to defaults before the optional arguments are read, so a coordinate left
  // out gives 0 and not the value of the prim's earlier use. Clearing the flags also drops an
  // earlier source rectangle, own pivot or perspective.
  p.drawFlags = 0;
  p.graph = Low16(args[1]);
  p.x = p.y = 0;
  p.z = 1000;
  p.w = p.h = p.u = p.v = p.pivotX = p.pivotY = p.rotation = 0;
  p.scaleX = p.scaleY = 1000;
  p.alpha = 255;
  SetIfInt(p.x, args[2]);
  SetIfInt(p.y, args[3]);
}

void HSystem::PrimSetTile(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  HPrim& p = scene.SetKind(args[0].i, kPrimTile);
  // A colour outside -1 to 255 does not refuse the call; the tile keeps the 255 set here. The
  // flags are not reset in this handler.
  p.color = 255;
  p.x = p.y = p.w = p.h = 0;
  p.alpha = 255;
  if (IsIntIn(args[1], -1, 255)) p.color = Low16(args[1]);
  SetIfInt(p.x, args[2]);
  SetIfInt(p.y, args[3]);
  SetIfInt(p.w, args[4]);
  SetIfInt(p.h, args[5]);
}

void HSystem::PrimSetText(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  HPrim& p = scene.SetKind(args[0].i, kPrimText);
  // Only the source rectangle flag is cleared, the others stay. A later PrimSetWH sets it again.
  p.drawFlags &= ~kDrawSourceRect;
  p.styler = 0;
  p.x = p.y = 0;
  p.alpha = 255;
  if (IsIntIn(args[1], 0, 7)) p.styler = Low16(args[1]);
  SetIfInt(p.x, args[2]);
  SetIfInt(p.y, args[3]);
}

void HSystem::PrimSetClip(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  HPrim& p = scene.SetKind(args[0].i, kPrimClip);
  p.drawFlags = 0;
  p.x = p.y = 0;
  // The clip starts out with the client size at the time of the call; this copy does not follow
  // later changes of the view.
  p.w = static_cast<int16_t>(scene.view.clientWidth);
  p.h = static_cast<int16_t>(scene.view.clientHeight);
}

void HSystem::PrimSetDraw(HValue* args) {
  // Prim 0 is accepted here, unlike in the other setters, which begin at 1.
  if (!IsIntIn(args[0], 0, 1023) || !IsIntIn(args[1], 0, 1)) return;
  scene.prims[args[0].i].visible = static_cast<uint8_t>(args[1].i);
}

void HSystem::PrimSetAlpha(HValue* args) {
  // A value out of range is ignored, not clamped: 256 leaves the alpha unchanged.
  if (!IsIntIn(args[0], 1, 1023) || !IsIntIn(args[1], 0, 255)) return;
  scene.prims[args[0].i].alpha = static_cast<uint8_t>(args[1].i);
}

void HSystem::PrimSetXY(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  HPrim& p = scene.prims[args[0].i];
  SetIfInt(p.x, args[1]);
  SetIfInt(p.y, args[2]);
}

void HSystem::PrimSetWH(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  HPrim& p = scene.prims[args[0].i];
  // Step 0 is the width, step 1 the height. One given value is enough to set the flag, and the
  // other dimension then counts with whatever it holds. This works on a prim of any kind.
  for (int i = 0; i < 2; ++i) {
    if (!IsInt(args[1 + i])) continue;
    (i == 0 ? p.w : p.h) = Low16(args[1 + i]);
    p.drawFlags |= kDrawSourceRect;
  }
}

void HSystem::PrimSetUV(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  HPrim& p = scene.prims[args[0].i];
  // Only sprites take a source position; for other kinds the call does nothing.
  if (p.kind != kPrimSprite) return;
  for (int i = 0; i < 2; ++i) {
    if (!IsInt(args[1 + i])) continue;
    (i == 0 ? p.u : p.v) = Low16(args[1 + i]);
    p.drawFlags |= kDrawSourceRect;
  }
}

void HSystem::PrimSetOP(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  HPrim& p = scene.prims[args[0].i];
  if (p.kind != kPrimSprite) return;
  // The flag is set only if at least one coordinate is an Int, so a call without either leaves the
  // pivot setting alone.
  for (int i = 0; i < 2; ++i) {
    if (!IsInt(args[1 + i])) continue;
    (i == 0 ? p.pivotX : p.pivotY) = Low16(args[1 + i]);
    p.drawFlags |= kDrawOwnPivot;
  }
}

void HSystem::PrimSetRS(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  HPrim& p = scene.prims[args[0].i];
  if (IsInt(args[1])) p.rotation = Angle(args[1].i);
  // One factor goes to both axes, limited to 100 to 10000; PrimSetSprt starts with 1000.
  // PrimSetRS2 sets the axes separately.
  if (IsInt(args[2])) p.scaleX = p.scaleY = Clamp(args[2].i, 100, 10000);
}

void HSystem::PrimSetRS2(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  HPrim& p = scene.prims[args[0].i];
  if (IsInt(args[1])) p.rotation = Angle(args[1].i);
  if (IsInt(args[2])) p.scaleX = Clamp(args[2].i, 100, 10000);
  if (IsInt(args[3])) p.scaleY = Clamp(args[3].i, 100, 10000);
}

void HSystem::PrimSetZ(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  HPrim& p = scene.prims[args[0].i];
  // Three cases: an Int stores the depth and turns perspective on, true turns it on with the depth
  // already stored, and anything else turns it off while keeping that depth.
  if (IsInt(args[1])) {
    p.z = Clamp(args[1].i, 100, 10000);
    p.drawFlags |= kDrawPerspective;
  } else if (args[1].type == HValueType::True) {
    p.drawFlags |= kDrawPerspective;
  } else {
    p.drawFlags &= ~kDrawPerspective;
  }
}

// A group put into itself or one of its descendants is refused (see HScene::AddToGroup).
void HSystem::PrimGroupIn(HValue* args) {
  // The prim comes first in the script call and the group second, the reverse of AddToGroup. The
  // group may be 0, the prim may not.
  if (!IsIntIn(args[0], 1, 1023) || !IsIntIn(args[1], 0, 1023)) return;
  scene.AddToGroup(args[1].i, args[0].i);
}

void HSystem::PrimGroupMove(HValue* args) {
  // Unlike in PrimGroupIn, neither number may be 0.
  if (!IsIntIn(args[0], 1, 1023) || !IsIntIn(args[1], 1, 1023)) return;
  scene.MoveAfter(args[0].i, args[1].i);
}

void HSystem::PrimGroupOut(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  scene.Detach(args[0].i);
}

void HSystem::PrimHit(HValue* args) {
  if (!IsIntIn(args[0], 1, 1023)) return;
  // Any value but false makes the test ignore visibility. The result is written on a hit only; a
  // miss leaves it untouched.
  const bool ignoreVisible = !args[1].IsFalse();
  if (scene.HitTest(args[0].i, ignoreVisible, theApp->input.cursorX, theApp->input.cursorY))
    threads[currentThread].result = HValue::True();
}

void HSystem::ColorSet(HValue* args) {
  if (!IsIntIn(args[0], 0, 255)) return;
  uint32_t& c = scene.colors[args[0].i];
  // Arguments red, green, blue, alpha: bytes 2, 1, 0 and 3 of 0xAARRGGBB.
  static constexpr int kShift[4] = {16, 8, 0, 24};
  // Each channel replaces its own byte and a non-Int leaves it. From 0xFF102030, green 128 gives
  // 0xFF108030.
  for (int i = 0; i < 4; ++i) {
    if (!IsInt(args[1 + i])) continue;
    // Only the low 8 bits count, so 300 becomes 44 and -1 becomes 255.
    c = (c & ~(0xFFu << kShift[i])) | ((uint32_t(args[1 + i].i) & 0xFFu) << kShift[i]);
  }
}
