// The saved forms of the motion tables. Each table is written slot by slot, field by field in
// record order (little-endian, no padding), then its free-slot stack and its count. A reader
// reads the whole section into a scratch table and checks it — slot numbers, the free stack
// against the slots in use, and every field a slot in use relies on — before it replaces
// anything; damaged data raises "データが途中で終わっています". The rotation motions have
// no saved form.
#include "gfx/motion.h"
#include "gfx/scene.h"
#include "res/exception.h"
#include "res/heap.h"
#include "res/messages.h"

namespace {

// The message travels as an argument to "%s", so a percent sign in it could not be taken for a
// format. It does not return, which lets the checks below stand as plain guards.
[[noreturn]] void RaiseDamaged() { RaiseException("%s", kMsgDataTruncated); }

// Prim 0 is refused, as it is by the motion functions that start these motions. The animation
// checks use the same range for frame numbers.
bool ValidPrim(int p) { return p >= 1 && p < HScene::kPrimCount; }
bool ValidCurve(int c) { return c >= 1 && c <= 5; }
// A motion in use is always somewhere inside its duration.
bool ValidTime(int32_t elapsed, int32_t duration) {
  // The upper bound is strict: a duration of 200 allows elapsed 0 to 199, and 200 is damaged data.
  // The limit of 30000 is the one the motion functions accept.
  return duration >= 1 && duration <= 30000 && elapsed >= 0 && elapsed < duration;
}

// T is deduced from the field passed in, so the declared type of a record field decides how many
// bytes it takes in the save. Changing such a type changes the saved format.
template <class T>
void Put(HByteBuffer& out, T v) {
  out.WriteValue<T>(v);
}
// Reads as many bytes as the field is wide, so it mirrors Put as long as both are given the same
// field.
template <class T>
void Get(HByteBuffer& in, T& v) {
  v = in.ReadValue<T>();
}

// All N stack bytes are written, including those that stand for slots in use, so the section keeps
// one length whatever is running.
template <int N>
void PutStack(HByteBuffer& out, const HFreeSlots<N>& s) {
  out.Write(s.freeSlots, N);
  Put<uint8_t>(out, s.activeCount);
}
// The count is read at the width of its field, which has to agree with the single byte PutStack
// writes. Nothing is judged here; CheckSlots does that once the entries are known as well.
template <int N>
void GetStack(HByteBuffer& in, HFreeSlots<N>& s) {
  in.Read(s.freeSlots, N);
  Get(in, s.activeCount);
}

// Every slot records its own number, and the free stack agrees with the slots in use.
template <class Table>
void CheckSlots(const Table& t) {
  // Collects which slots claim to be in use, so that the stack can be compared with the entries as
  // a whole. Free slots must carry their own number too, because a later start may take them.
  bool inUse[Table::kSlots];
  for (int i = 0; i < Table::kSlots; ++i) {
    if (t.entries[i].slotIndex != i) RaiseDamaged();
    inUse[i] = t.entries[i].InUse();
  }
  // Must run after GetStack, as it compares the stack just read with the flags gathered above.
  // Without it a slot in use could also be listed as free and be handed out a second time.
  if (!t.stack.Agrees(inUse)) RaiseDamaged();
}

}  // namespace

// ---- alpha ----

void HAlphaMotions::Save(HByteBuffer& out) const {
  for (const HAlphaMotion& s : entries) {
    // The commas are operators, evaluated left to right, so the bytes come out in the order
    // written here. Restore must name the same fields in the same order.
    Put(out, s.active), Put(out, s.slotIndex), Put(out, s.from), Put(out, s.to), Put(out, s.mode);
    Put(out, s.prim), Put(out, s.elapsed), Put(out, s.duration);
  }
  PutStack(out, stack);
}

// Works on a local table; an exception from a read or a check leaves this one as it was.
void HAlphaMotions::Restore(HByteBuffer& in) {
  HAlphaMotions r;
  for (HAlphaMotion& s : r.entries) {
    Get(in, s.active), Get(in, s.slotIndex), Get(in, s.from), Get(in, s.to), Get(in, s.mode);
    Get(in, s.prim), Get(in, s.elapsed), Get(in, s.duration);
  }
  GetStack(in, r.stack);
  CheckSlots(r);
  // Only slots in use are checked further, since the remaining fields of a free slot carry no
  // meaning.
  for (const HAlphaMotion& s : r.entries)
    if (s.InUse() && (!ValidPrim(s.prim) || s.mode > 1 || !ValidTime(s.elapsed, s.duration))) RaiseDamaged();
  *this = r;
}

// ---- frame animation ----

void HAnimMotions::Save(HByteBuffer& out) const {
  // Both arrays are written at full length, whatever frameCount says, so each slot takes the same
  // space.
  for (const HAnimMotion& s : entries) {
    Put(out, s.mode), Put(out, s.slotIndex), Put(out, s.frameCount), Put(out, s.current);
    Put(out, s.prim), Put(out, s.remaining);
    for (int16_t f : s.frames) Put(out, f);
    for (int16_t f : s.frameTimes) Put(out, f);
  }
  PutStack(out, stack);
}

namespace {

// Because current must lie below frameCount, and frameCount within 1 to 16, current is a valid
// index into both arrays. With frameCount 3, current may be 0, 1 or 2.
bool ValidAnim(const HAnimMotion& s) {
  if (s.mode != HAnimMotion::Loop && s.mode != HAnimMotion::Once) return false;
  if (!ValidPrim(s.prim) || s.frameCount < 1 || s.frameCount > 16 || s.current >= s.frameCount) return false;
  if (s.remaining < 1) return false;
  // Entries from frameCount on are not looked at, as the running animation does not count them
  // among its frames.
  for (int i = 0; i < s.frameCount; ++i)
    if (!ValidPrim(s.frames[i]) || s.frameTimes[i] < 1) return false;
  return true;
}

// A lip cycle has four steps at all times: LipAnim fills the third with frame A when C is not
// given. So all four are checked, without a count. Unlike in ValidAnim, a remaining time of 0 is
// accepted.
bool ValidLip(const HLipAnim& s) {
  if (s.syncState > HLipAnim::Syncing || !ValidPrim(s.prim) || s.current > 3 || s.audioSlot > 3) return false;
  if (s.remaining < 0) return false;
  for (int i = 0; i < 4; ++i)
    if (!ValidPrim(s.frames[i]) || s.frameTimes[i] < 1) return false;
  return true;
}

}  // namespace

void HAnimMotions::Restore(HByteBuffer& in) {
  HAnimMotions r;
  for (HAnimMotion& s : r.entries) {
    Get(in, s.mode), Get(in, s.slotIndex), Get(in, s.frameCount), Get(in, s.current);
    Get(in, s.prim), Get(in, s.remaining);
    // The loop variable is a reference, so that Get fills the array itself and not a copy.
    for (int16_t& f : s.frames) Get(in, f);
    for (int16_t& f : s.frameTimes) Get(in, f);
  }
  GetStack(in, r.stack);
  CheckSlots(r);
  for (const HAnimMotion& s : r.entries)
    if (s.InUse() && !ValidAnim(s)) RaiseDamaged();
  *this = r;
}

// ---- moves ----

void HMoveMotions::Save(HByteBuffer& out) const {
  for (const HMoveMotion& s : entries) {
    Put(out, s.curve), Put(out, s.noSkip), Put(out, s.slotIndex), Put(out, s.prim);
    Put(out, s.fromX), Put(out, s.fromY), Put(out, s.toX), Put(out, s.toY);
    Put(out, s.elapsed), Put(out, s.duration);
  }
  PutStack(out, stack);
}

// The end points are taken unchecked, because MotionMove accepts any Int as a coordinate. Curve,
// prim and time have limits there and are held to them here.
void HMoveMotions::Restore(HByteBuffer& in) {
  HMoveMotions r;
  for (HMoveMotion& s : r.entries) {
    Get(in, s.curve), Get(in, s.noSkip), Get(in, s.slotIndex), Get(in, s.prim);
    Get(in, s.fromX), Get(in, s.fromY), Get(in, s.toX), Get(in, s.toY);
    Get(in, s.elapsed), Get(in, s.duration);
  }
  GetStack(in, r.stack);
  CheckSlots(r);
  for (const HMoveMotion& s : r.entries)
    if (s.InUse() && (!ValidCurve(s.curve) || !ValidPrim(s.prim) || !ValidTime(s.elapsed, s.duration))) RaiseDamaged();
  *this = r;
}

// ---- rotation and depth (only depth is part of a game save) ----

template <int N>
void HValueMotions<N>::Save(HByteBuffer& out) const {
  // The this-> delays the lookup of the name until the template is instantiated, which members of
  // a base class that depends on N need.
  for (const HValueMotion& s : this->entries) {
    Put(out, s.curve), Put(out, s.noSkip), Put(out, s.slotIndex), Put(out, s.prim);
    Put(out, s.from), Put(out, s.to), Put(out, s.elapsed), Put(out, s.duration);
  }
  PutStack(out, this->stack);
}

template <int N>
void HValueMotions<N>::Restore(HByteBuffer& in) {
  // The scratch table is built with this table's own field, which is not part of the saved data.
  // The final assignment therefore leaves the table working on the same field as before.
  HValueMotions<N> r(field);
  for (HValueMotion& s : r.entries) {
    Get(in, s.curve), Get(in, s.noSkip), Get(in, s.slotIndex), Get(in, s.prim);
    Get(in, s.from), Get(in, s.to), Get(in, s.elapsed), Get(in, s.duration);
  }
  GetStack(in, r.stack);
  CheckSlots(r);
  for (const HValueMotion& s : r.entries)
    if (s.InUse() && (!ValidCurve(s.curve) || !ValidPrim(s.prim) || !ValidTime(s.elapsed, s.duration))) RaiseDamaged();
  *this = r;
}

// The bodies of these templates are in this source file, so other files can link only to the sizes
// instantiated here. A table with another slot count needs its own pair of lines.
template void HValueMotions<16>::Save(HByteBuffer&) const;
template void HValueMotions<16>::Restore(HByteBuffer&);
template void HValueMotions<8>::Save(HByteBuffer&) const;
template void HValueMotions<8>::Restore(HByteBuffer&);

// ---- lip animation ----

void HLipAnims::Save(HByteBuffer& out) const {
  for (const HLipAnim& s : entries) {
    Put(out, s.syncState), Put(out, s.slotIndex), Put(out, s.current), Put(out, s.audioSlot);
    Put(out, s.prim), Put(out, s.remaining);
    for (int16_t f : s.frames) Put(out, f);
    for (int16_t f : s.frameTimes) Put(out, f);
  }
  PutStack(out, stack);
}

void HLipAnims::Restore(HByteBuffer& in) {
  HLipAnims r;
  // Same order as in Save: the four small fields, prim and remaining time, then the frames
  // followed by their times.
  for (HLipAnim& s : r.entries) {
    Get(in, s.syncState), Get(in, s.slotIndex), Get(in, s.current), Get(in, s.audioSlot);
    Get(in, s.prim), Get(in, s.remaining);
    for (int16_t& f : s.frames) Get(in, f);
    for (int16_t& f : s.frameTimes) Get(in, f);
  }
  GetStack(in, r.stack);
  CheckSlots(r);
  for (const HLipAnim& s : r.entries)
    if (s.InUse() && !ValidLip(s)) RaiseDamaged();
  *this = r;
}

// ---- the 3D view ----

void HSavedView::Save(HByteBuffer& out, const HViewMotionSlot& slot, const HView& view) {
  // There is a single view motion, so no slot number or free stack is written. The view position
  // itself follows the motion.
  const HViewMotion& m = slot.motion;
  Put(out, m.curve), Put(out, m.noSkip);
  Put(out, m.fromX), Put(out, m.fromY), Put(out, m.fromZ), Put(out, m.toX), Put(out, m.toY), Put(out, m.toZ);
  Put(out, m.elapsed), Put(out, m.duration);
  Put(out, view.viewX), Put(out, view.viewY), Put(out, view.viewZ);
}

void HSavedView::Restore(HByteBuffer& in) {
  HSavedView r;
  HViewMotion& m = r.motion;
  Get(in, m.curve), Get(in, m.noSkip);
  Get(in, m.fromX), Get(in, m.fromY), Get(in, m.fromZ), Get(in, m.toX), Get(in, m.toY), Get(in, m.toZ);
  Get(in, m.elapsed), Get(in, m.duration);
  Get(in, r.viewX), Get(in, r.viewY), Get(in, r.viewZ);
  // Curve 0 marks a view without a motion; its times are then not checked. Any other curve must be
  // 1 to 5 and have a valid time.
  if (m.curve != 0 && (!ValidCurve(m.curve) || !ValidTime(m.elapsed, m.duration))) RaiseDamaged();
  *this = r;
}

// Motion and position are replaced together, so a motion that was running goes on from the view
// position saved with it.
void HSavedView::Apply(HViewMotionSlot& slot, HView& view) const {
  slot.motion = motion;
  view.viewX = viewX;
  view.viewY = viewY;
  view.viewZ = viewZ;
}

// ---- the six sections together ----

void HSavedMotions::Save(HByteBuffer& out, const HMotionTables& tables, const HView& v) {
  // Nothing marks where one section ends and the next begins. Restore relies on this order alone,
  // and a section added or moved here must be added or moved there.
  tables.alpha.Save(out);
  tables.anim.Save(out);
  tables.move.Save(out);
  tables.depth.Save(out);
  tables.lips.Save(out);
  HSavedView::Save(out, tables.view, v);
}

// Each member checks and replaces itself in turn, so an exception in a later section leaves the
// earlier members already changed. That affects this saved copy only; the live tables wait for
// Apply.
void HSavedMotions::Restore(HByteBuffer& in) {
  alpha.Restore(in);
  anim.Restore(in);
  move.Restore(in);
  depth.Restore(in);
  lips.Restore(in);
  view.Restore(in);
}

// Plain assignments of data checked by Restore. The rotation table is not among them and keeps its
// state.
void HSavedMotions::Apply(HMotionTables& tables, HView& v) const {
  tables.alpha = alpha;
  tables.anim = anim;
  tables.move = move;
  tables.depth = depth;
  tables.lips = lips;
  view.Apply(tables.view, v);
}
