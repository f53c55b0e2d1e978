// The 21 motion system functions and the motion tick hook (members of HSystem). Arguments:
// prims 1–1023, durations 1–30000, curves 1–5; a required argument that is missing or out of
// range makes the call do nothing; "not false" is any value but the boolean false.
#include "gfx/motion.h"
#include "script/system.h"

namespace {

bool IsInt(const HValue& v) { return v.type == HValueType::Int; }
bool NotFalse(const HValue& v) { return v.type != HValueType::False; }
bool Prim(const HValue& v) { return HSystem::IsIntIn(v, 1, 1023); }
bool Duration(const HValue& v) { return HSystem::IsIntIn(v, 1, 30000); }
bool Curve(const HValue& v) { return HSystem::IsIntIn(v, 1, 5); }
int IntOr(const HValue& v, int fallback) { return IsInt(v) ? v.i : fallback; }

}  // namespace

// The tick's motion step: the parts motions first, then the other tables in their order.
void HSystem::AdvanceMotions(int step) {
  partsMotions.AdvanceMotions(step, parts, scene.graphs);
  motions.AdvanceMotions(step, scene);
}

void HSystem::MotionAlpha(HValue* args) {
  if (!Prim(args[0]) || !Duration(args[3])) return;
  const int p = args[0].i, alpha = scene.prims[p].alpha;
  const int from = IsIntIn(args[1], 0, 255) ? args[1].i : alpha;
  const int to = IsIntIn(args[2], 0, 255) ? args[2].i : alpha;
  motions.alpha.Start(p, from, to, args[3].i, IsIntIn(args[4], 0, 1) ? args[4].i : 0);
}

void HSystem::MotionAlphaStop(HValue* args) {
  if (Prim(args[0])) motions.alpha.Stop(args[0].i);
}

void HSystem::MotionAlphaTest(HValue* args) {
  if (Prim(args[0])) Current().result = motions.alpha.IsRunning(args[0].i) ? HValue::True() : HValue::False();
}

// Mode 0 or 1 starts a looping animation, 2 one that plays once; any other mode appends the
// frame to the prim's running animation.
void HSystem::MotionAnim(HValue* args) {
  if (!Prim(args[0]) || !IsIntIn(args[1], 1, 1023) || !Duration(args[2])) return;
  const int p = args[0].i, frame = args[1].i, duration = args[2].i;
  if (IsIntIn(args[3], 0, 1)) motions.anim.Start(p, frame, duration, false);
  else if (IsIntIn(args[3], 2, 2)) motions.anim.Start(p, frame, duration, true);
  else motions.anim.Append(p, frame, duration);
}

void HSystem::MotionAnimStop(HValue* args) {
  if (Prim(args[0])) motions.anim.Stop(args[0].i);
}

void HSystem::MotionAnimTest(HValue* args) {
  if (Prim(args[0])) Current().result = motions.anim.IsRunning(args[0].i) ? HValue::True() : HValue::False();
}

void HSystem::MotionMove(HValue* args) {
  if (!Prim(args[0]) || !Duration(args[5]) || !Curve(args[6])) return;
  const HPrim& prim = scene.prims[args[0].i];
  motions.move.Start(args[0].i, IntOr(args[1], prim.x), IntOr(args[2], prim.y), IntOr(args[3], prim.x),
                     IntOr(args[4], prim.y), args[5].i, args[6].i, NotFalse(args[7]));
}

void HSystem::MotionMoveStop(HValue* args) {
  if (Prim(args[0])) motions.move.Stop(args[0].i);
}

void HSystem::MotionMoveTest(HValue* args) {
  if (Prim(args[0])) Current().result = motions.move.IsRunning(args[0].i) ? HValue::True() : HValue::False();
}

void HSystem::MotionMoveR(HValue* args) {
  if (!Prim(args[0]) || !Duration(args[3]) || !Curve(args[4])) return;
  const int r = scene.prims[args[0].i].rotation;
  motions.rotation.Start(args[0].i, IntOr(args[1], r), IntOr(args[2], r), args[3].i, args[4].i, NotFalse(args[5]));
}

void HSystem::MotionMoveRStop(HValue* args) {
  if (Prim(args[0])) motions.rotation.Stop(args[0].i);
}

void HSystem::MotionMoveRTest(HValue* args) {
  if (Prim(args[0])) Current().result = motions.rotation.IsRunning(args[0].i) ? HValue::True() : HValue::False();
}

void HSystem::MotionMoveZ(HValue* args) {
  if (!Prim(args[0]) || !Duration(args[3]) || !Curve(args[4])) return;
  const int z = scene.prims[args[0].i].z;
  motions.depth.Start(args[0].i, IntOr(args[1], z), IntOr(args[2], z), args[3].i, args[4].i, NotFalse(args[5]));
}

void HSystem::MotionMoveZStop(HValue* args) {
  if (Prim(args[0])) motions.depth.Stop(args[0].i);
}

void HSystem::MotionMoveZTest(HValue* args) {
  if (Prim(args[0])) Current().result = motions.depth.IsRunning(args[0].i) ? HValue::True() : HValue::False();
}

// Coordinates not given take the view position at the time of the call; a running view
// motion is then finished and the new one starts from where it left the view.
void HSystem::V3DMotion(HValue* args) {
  if (!Duration(args[3]) || !Curve(args[4])) return;
  HView& v = scene.view;
  const int x = IntOr(args[0], v.viewX), y = IntOr(args[1], v.viewY), z = IntOr(args[2], v.viewZ);
  motions.view.Start(v, x, y, z, args[3].i, args[4].i, NotFalse(args[5]));
}

void HSystem::V3DMotionStop(HValue*) { motions.view.Stop(scene.view); }

void HSystem::V3DMotionTest(HValue*) {
  Current().result = motions.view.IsRunning() ? HValue::True() : HValue::False();
}

void HSystem::V3DSet(HValue* args) {
  if (IsInt(args[0])) scene.view.viewX = args[0].i;
  if (IsInt(args[1])) scene.view.viewY = args[1].i;
  if (IsInt(args[2])) scene.view.viewZ = args[2].i;
}

// LipAnim(prim, audio slot, frame A, time A, frame B, time B, frame C, time C): the cycle is
// A, B, C, B, or A, B, A, B when C and its time are not both valid. An audio slot of false
// stops the prim's lip animation.
void HSystem::LipAnim(HValue* args) {
  if (!Prim(args[0])) return;
  const int p = args[0].i;
  if (args[1].type == HValueType::False) {
    motions.lips.Stop(p, scene);
    return;
  }
  if (!IsIntIn(args[1], 0, 3) || !IsIntIn(args[2], 1, 1023) || !Duration(args[3]) || !IsIntIn(args[4], 1, 1023) ||
      !Duration(args[5]))
    return;
  const int16_t a = int16_t(args[2].i), ta = int16_t(args[3].i), b = int16_t(args[4].i), tb = int16_t(args[5].i);
  const bool withC = IsIntIn(args[6], 1, 1023) && Duration(args[7]);
  const int16_t c = withC ? int16_t(args[6].i) : a, tc = withC ? int16_t(args[7].i) : ta;
  const int16_t frames[4] = {a, b, c, b}, times[4] = {ta, tb, tc, tb};
  motions.lips.Start(p, args[1].i, frames, times, scene);
}

void HSystem::LipSync(HValue* args) {
  if (Prim(args[0])) motions.lips.Sync(args[0].i, NotFalse(args[1]), scene);
}
