// The motion tables: the curves, starting, stopping and advancing each kind.
#include "gfx/motion.h"

#include "gfx/scene.h"

// ---- curves ----

int64_t CurveValue(int curve, int64_t a, int64_t b, int64_t t, int64_t T) {
  // This guard also keeps the divisions below from dividing by zero.
  if (T <= 0) return b;
  // The halves are taken by subtraction so that nothing is lost to rounding: with d = 7 and T = 5,
  // H = 2 and E = 3, dh = 3 and de = 4. Curves 4 and 5 therefore meet at a + dh when t = H.
  const int64_t d = b - a, H = T / 2, E = T - H, dh = d / 2, de = d - dh;
  switch (curve) {
    case 1: return a + d * t / T;
    // Slow start. With d = 100 and T = 10, t = 5 gives 100 × 25 / 10 / 10 = 25.
    case 2: return a + d * t * t / T / T;
    // Slow end, measured back from b by the time left: the same numbers give 100 − 25 = 75.
    case 3: return b - d * (T - t) * (T - t) / T / T;
    case 4:
      // With T = 1 the first half is empty (H = 0): t = 0 continues on the second half.
      if (t <= H && H > 0) return a + dh * t * t / H / H;
      return b - de * (T - t) * (T - t) / E / E;
    // Slow around the middle, the reverse of curve 4. From 0 to 100 in T = 10, t = 2 gives 50 − 50
    // × 9 / 25 = 32 and t = 8 gives 50 + 18 = 68.
    case 5:
      if (t <= H && H > 0) return a + dh - dh * (H - t) * (H - t) / H / H;
      return a + dh + de * (t - H) * (t - H) / E / E;
    default: return b;
  }
}

// ---- the slot model ----

template <class R, int N>
R* HMotionTable<R, N>::Find(int prim) {
  // A released slot keeps its old prim number, so InUse must be tested along with it.
  for (R& s : entries)
    if (s.InUse() && s.prim == prim) return &s;
  return nullptr;
}

template <class R, int N>
bool HMotionTable<R, N>::IsRunning(int prim) const {
  for (const R& s : entries)
    if (s.InUse() && s.prim == prim) return true;
  return false;
}

template <class R, int N>
R* HMotionTable<R, N>::Take() {
  // The slot still holds the previous motion's fields and does not count as in use until the
  // caller sets its first byte. The caller must leave slotIndex alone, since Release hands it back
  // to the stack.
  const int n = stack.Take();
  return n < 0 ? nullptr : &entries[n];
}

template <class R, int N>
void HMotionTable<R, N>::Release(R& slot) {
  *reinterpret_cast<uint8_t*>(&slot) = 0;  // the first byte says "in use"
  // Release a slot once only: a second call would lower activeCount again and list the number
  // twice, giving two motions the same slot.
  stack.Free(slot.slotIndex);
}

namespace {

// The time after `elapsed` + `step`, and whether the motion ends with it: a skip step, or the
// duration reached. Summed in 64 bits: a step may be any int32.
bool Ends(int32_t& elapsed, int64_t step, int32_t duration) {
  const int64_t e = int64_t(elapsed) + step;
  // For a motion begun at elapsed 0, a false result means 0 ≤ elapsed < duration, so callers may
  // divide by the duration. Elapsed 90 plus step 20 with duration 100 stores 100 and ends; a
  // duration of 0 ends on the first advance.
  if (step < 0 || e >= duration) {
    elapsed = e >= duration ? duration : int32_t(e < INT32_MIN ? INT32_MIN : e);
    return true;
  }
  elapsed = int32_t(e);
  return false;
}

// The step a motion runs by: a skip step counts forward by its magnitude for a motion started
// as not skippable.
int64_t RunStep(bool noSkip, int step) { return noSkip && step < 0 ? -int64_t(step) : step; }

}  // namespace

// ---- alpha ----

void HAlphaMotions::Start(int prim, int from, int to, int duration, int mode) {
  // Stopping first keeps one motion per prim and frees a slot, so a restart succeeds even in a
  // full table. If other prims hold all the slots, the new motion is silently dropped.
  Stop(prim);
  HAlphaMotion* s = Take();
  if (!s) return;
  s->active = 1;
  s->from = uint8_t(from);
  s->to = uint8_t(to);
  s->mode = uint8_t(mode);
  s->prim = int16_t(prim);
  s->elapsed = 0;
  s->duration = duration;
}

void HAlphaMotions::Stop(int prim) {
  if (HAlphaMotion* s = Find(prim)) Release(*s);
}

void HAlphaMotions::AdvanceMotions(int step, HScene& scene) {
  for (HAlphaMotion& s : entries) {
    if (!s.InUse()) continue;
    HPrim& p = scene.prims[s.prim];
    if (!Ends(s.elapsed, step, s.duration)) {
      // From 200 to 50 over 100 ms, elapsed 30 gives 200 + 30 × −150 / 100 = 155.
      p.alpha = s.mode == 0 ? uint8_t(s.from + s.elapsed * (s.to - s.from) / s.duration) : s.from;
    } else {
      // Both modes end here, so a hold jumps from `from` to `to` in one step.
      p.alpha = s.to;
      Release(s);
    }
  }
}

// ---- frame animation ----

void HAnimMotions::Start(int prim, int frame, int duration, bool once) {
  Stop(prim);
  HAnimMotion* s = Take();
  if (!s) return;
  s->mode = once ? HAnimMotion::Once : HAnimMotion::Loop;
  s->frameCount = 1;
  s->current = 0;
  s->prim = int16_t(prim);
  s->frames[0] = int16_t(frame);
  s->frameTimes[0] = s->remaining = int16_t(duration);
}

// A frame beyond the sixteenth is dropped and the result is still true.
bool HAnimMotions::Append(int prim, int frame, int duration) {
  HAnimMotion* s = Find(prim);
  if (!s) return false;
  if (s->frameCount < 16) {
    s->frames[s->frameCount] = int16_t(frame);
    s->frameTimes[s->frameCount] = int16_t(duration);
    ++s->frameCount;
  }
  return true;
}

void HAnimMotions::Stop(int prim) {
  if (HAnimMotion* s = Find(prim)) Release(*s);
}

// Time always runs forward here, a skip included. A step longer than a whole loop first drops
// the whole loops it holds (they end where they began), so any step costs at most one loop.
void HAnimMotions::AdvanceMotions(int step, HScene& scene) {
  for (HAnimMotion& a : entries) {
    if (!a.InUse()) continue;
    int64_t s = step < 0 ? -int64_t(step) : int64_t(step);
    if (s >= a.remaining) {
      int64_t loop = 0;
      for (int i = 0; i < a.frameCount; ++i) loop += a.frameTimes[i];
      bool atFrameStart = false, ended = false;
      do {
        // Frame times 100 and 50, 30 ms left of the first, step 400: 370 ms remain at the start of
        // the second frame, 370 % 150 = 70, less 50 leaves 20, and the first frame ends up with 80
        // ms to go.
        s -= a.remaining;
        if (++a.current == a.frameCount) {
          if (a.mode == HAnimMotion::Once) {
            scene.prims[a.prim].link = a.frames[a.frameCount - 1];
            Release(a);
            ended = true;
            break;
          }
          a.current = 0;
        }
        a.remaining = a.frameTimes[a.current];
        // Whole loops can be dropped only from a frame start, hence after the partly shown frame
        // is used up. Once is left out because it has to reach its end.
        if (!atFrameStart && a.mode == HAnimMotion::Loop && loop > 0) s %= loop;
        atFrameStart = true;
      } while (s >= a.remaining);
      // After a finished Once, `current` equals frameCount, so it must not be used as an index
      // below.
      if (ended) continue;
    }
    a.remaining = int16_t(a.remaining - s);
    scene.prims[a.prim].link = a.frames[a.current];
  }
}

// ---- moves ----

void HMoveMotions::Start(int prim, int fromX, int fromY, int toX, int toY, int duration, int curve, bool noSkip) {
  Stop(prim);
  HMoveMotion* s = Take();
  if (!s) return;
  // The curve doubles as the in-use mark. It must not be 0, or the slot would leave the stack
  // while Find could never see it.
  s->curve = uint8_t(curve);
  s->noSkip = noSkip ? 1 : 0;
  s->prim = prim;
  s->fromX = int16_t(fromX);
  s->fromY = int16_t(fromY);
  s->toX = int16_t(toX);
  s->toY = int16_t(toY);
  s->elapsed = 0;
  s->duration = duration;
}

// The prim stays where the last advance put it; it does not jump to the target.
void HMoveMotions::Stop(int prim) {
  if (HMoveMotion* s = Find(prim)) Release(*s);
}

void HMoveMotions::AdvanceMotions(int step, HScene& scene) {
  for (HMoveMotion& m : entries) {
    if (!m.InUse()) continue;
    // With noSkip set, a step of −16 advances the move by 16 ms instead of ending it.
    const int64_t st = RunStep(m.noSkip, step);
    HPrim& p = scene.prims[m.prim];
    if (Ends(m.elapsed, st, m.duration)) {
      p.x = m.toX;
      p.y = m.toY;
      Release(m);
    } else {
      p.x = int16_t(CurveValue(m.curve, m.fromX, m.toX, m.elapsed, m.duration));
      p.y = int16_t(CurveValue(m.curve, m.fromY, m.toY, m.elapsed, m.duration));
    }
  }
}

// ---- rotation and depth ----

template <int N>
void HValueMotions<N>::Start(int prim, int from, int to, int duration, int curve, bool noSkip) {
  Stop(prim);
  // `this->` is required because the base class depends on N.
  HValueMotion* s = this->Take();
  if (!s) return;
  s->curve = uint8_t(curve);
  s->noSkip = noSkip ? 1 : 0;
  s->prim = prim;
  s->from = int16_t(from);
  s->to = int16_t(to);
  s->elapsed = 0;
  s->duration = duration;
}

template <int N>
void HValueMotions<N>::Stop(int prim) {
  if (HValueMotion* s = this->Find(prim)) this->Release(*s);
}

template <int N>
void HValueMotions<N>::AdvanceMotions(int step, HScene& scene) {
  for (HValueMotion& m : this->entries) {
    if (!m.InUse()) continue;
    const int64_t st = RunStep(m.noSkip, step);
    // The member pointer lets one loop serve both rotation and z.
    int16_t& v = scene.prims[m.prim].*field;
    if (Ends(m.elapsed, st, m.duration)) {
      v = m.to;
      this->Release(m);
    } else {
      v = int16_t(CurveValue(m.curve, m.from, m.to, m.elapsed, m.duration));
    }
  }
}

// Defined here because taking the member's address needs the complete HPrim, which motion.h only
// declares.
HRotationMotions::HRotationMotions() : HValueMotions<16>(&HPrim::rotation) {}
HDepthMotions::HDepthMotions() : HValueMotions<8>(&HPrim::z) {}

// ---- lip animation ----

void HLipAnims::Close(HLipAnim& lip, HScene& scene) {
  lip.current = 0;
  // With nothing remaining, the next advance that finds the voice playing leaves frame 0 at once
  // for frame 1.
  lip.remaining = 0;
  scene.prims[lip.prim].link = lip.frames[0];
}

void HLipAnims::Start(int prim, int audioSlot, const int16_t (&frames)[4], const int16_t (&times)[4], HScene& scene) {
  Stop(prim, scene);
  HLipAnim* s = Take();
  if (!s) return;
  s->syncState = HLipAnim::Idle;
  s->current = 0;
  s->audioSlot = uint8_t(audioSlot);
  s->prim = int16_t(prim);
  s->remaining = times[0];
  for (int i = 0; i < 4; ++i) {
    s->frames[i] = frames[i];
    s->frameTimes[i] = times[i];
  }
}

void HLipAnims::Stop(int prim, HScene& scene) {
  HLipAnim* s = Find(prim);
  if (!s) return;
  // An idle animation leaves the prim's link as it is.
  if (s->syncState == HLipAnim::Syncing) Close(*s, scene);
  Release(*s);
}

void HLipAnims::Sync(int prim, bool on, HScene& scene) {
  HLipAnim* s = Find(prim);
  if (!s) return;
  if (on) {
    s->syncState = HLipAnim::Syncing;
  } else {
    if (s->syncState == HLipAnim::Syncing) Close(*s, scene);
    s->syncState = HLipAnim::Idle;
  }
}

// While the voice plays the mouth cycles through its four frames; a skip step or a voice that
// has ended closes it, and it opens again when the slot plays. As for animations, a step
// longer than a whole cycle first drops the whole cycles it holds.
void HLipAnims::AdvanceMotions(int step, HScene& scene, const HVoiceState* voices) {
  for (HLipAnim& l : entries) {
    // Tests for Syncing rather than InUse, so idle slots are passed over as well as free ones.
    if (l.syncState != HLipAnim::Syncing) continue;
    if (step < 0 || !voices || !voices->IsSlotPlaying(l.audioSlot)) {
      // The state stays Syncing, which is what lets the mouth reopen later.
      Close(l, scene);
      continue;
    }
    int64_t s = step;
    if (s >= l.remaining) {
      const int64_t cycle = int64_t(l.frameTimes[0]) + l.frameTimes[1] + l.frameTimes[2] + l.frameTimes[3];
      bool reduced = false;
      do {
        s -= l.remaining;
        l.current = uint8_t((l.current + 1) % 4);
        l.remaining = l.frameTimes[l.current];
        // With four times of 80, 20 ms remaining and step 700, 680 ms are left at the next frame's
        // start; 680 % 320 = 40, so that frame has 40 ms to go.
        if (!reduced && cycle > 0) s %= cycle;
        reduced = true;
      } while (s >= l.remaining);
    }
    l.remaining = int16_t(l.remaining - s);
    scene.prims[l.prim].link = l.frames[l.current];
  }
}

// ---- the 3D view ----

namespace {

void ViewTo(const HViewMotion& m, HView& view) {
  view.viewX = m.toX;
  view.viewY = m.toY;
  view.viewZ = m.toZ;
}

}  // namespace

void HViewMotionSlot::Start(HView& view, int toX, int toY, int toZ, int duration, int curve, bool noSkip) {
  // This must come before the from fields are read, so that they take the old motion's target and
  // not a point on its way.
  Stop(view);
  motion.curve = uint8_t(curve);
  motion.noSkip = noSkip ? 1 : 0;
  motion.fromX = int16_t(view.viewX);
  motion.fromY = int16_t(view.viewY);
  motion.fromZ = int16_t(view.viewZ);
  motion.toX = int16_t(toX);
  motion.toY = int16_t(toY);
  motion.toZ = int16_t(toZ);
  motion.elapsed = 0;
  motion.duration = duration;
}

void HViewMotionSlot::Stop(HView& view) {
  // Without this test, an idle slot would throw the view back to the target of a motion long
  // finished.
  if (!IsRunning()) return;
  ViewTo(motion, view);
  motion.curve = 0;
}

void HViewMotionSlot::AdvanceMotions(int step, HView& view) {
  if (!IsRunning()) return;
  HViewMotion& m = motion;
  if (Ends(m.elapsed, RunStep(m.noSkip, step), m.duration)) {
    ViewTo(m, view);
    m.curve = 0;
    return;
  }
  view.viewX = int32_t(CurveValue(m.curve, m.fromX, m.toX, m.elapsed, m.duration));
  view.viewY = int32_t(CurveValue(m.curve, m.fromY, m.toY, m.elapsed, m.duration));
  view.viewZ = int32_t(CurveValue(m.curve, m.fromZ, m.toZ, m.elapsed, m.duration));
}

// ---- all tables ----

void HMotionTables::AdvanceMotions(int step, HScene& scene) {
  // Animations and lips both write `link`; lips run later, so a prim with both shows its mouth
  // frame while syncing.
  alpha.AdvanceMotions(step, scene);
  anim.AdvanceMotions(step, scene);
  move.AdvanceMotions(step, scene);
  rotation.AdvanceMotions(step, scene);
  depth.AdvanceMotions(step, scene);
  lips.AdvanceMotions(step, scene, voices);
  view.AdvanceMotions(step, scene.view);
}

// The template bodies are in this file, so a table of another record type or size needs its own
// line here to link elsewhere.
template struct HMotionTable<HAlphaMotion, 32>;
template struct HMotionTable<HAnimMotion, 16>;
template struct HMotionTable<HMoveMotion, 16>;
template struct HMotionTable<HValueMotion, 16>;
template struct HMotionTable<HValueMotion, 8>;
template struct HMotionTable<HLipAnim, 4>;
template struct HValueMotions<16>;
template struct HValueMotions<8>;
