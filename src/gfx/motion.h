// The motion tables: fixed tables of slots, one per kind, each changing a prim field (or the 3D
// view position) over a number of milliseconds. Alpha fades, frame animations (`link`), moves
// (`x`, `y`), turns (`rotation`), depth (`z`), lip animations (`link`, in step with a voice) and
// the single 3D view motion. Every table follows one slot model (HFreeSlots): a stack of free
// slot numbers, at most one motion per prim, no allocation. The tick advances them once per
// frame, just before rendering; a negative step is the skip signal.
//
// The slot records hold their fields in saved order and width; their saved forms are written
// field by field (little-endian) by the tables' Save, and read back by Restore, which checks
// the whole section before it replaces anything (so a default-constructed table serves as the
// scratch copy of a two-phase restore, applied by plain assignment).
#pragma once

#include <cstdint>

struct HByteBuffer;
struct HPrim;
struct HScene;
struct HView;

// What lip animations ask of the audio side: whether streamed-audio slot 0–3 is still playing.
// The motion code holds a pointer to one; without it every slot counts as not playing.
struct HVoiceState {
  virtual ~HVoiceState() = default;
  virtual bool IsSlotPlaying(int slot) const = 0;
};

// The value of one coordinate on curve 1–5 going from a to b over T milliseconds after t
// (0 ≤ t < T), in signed 64-bit arithmetic with truncating divisions. Curves 4 and 5 with
// T = 1 have an empty first half: t = 0 is then taken on the second half. A duration of 0 or
// below, or an unknown curve, gives b.
int64_t CurveValue(int curve, int64_t a, int64_t b, int64_t t, int64_t T);

// The common slot model: `freeSlots[activeCount…N−1]` are the free slot numbers (a stack),
// `activeCount` the number of slots in use.
template <int N>
struct HFreeSlots {
  uint8_t freeSlots[N];
  uint8_t activeCount = 0;

  HFreeSlots() {
    for (int i = 0; i < N; ++i) freeSlots[i] = uint8_t(i);
  }
  // The slot taken, or −1 when all N are in use.
  int Take() { return activeCount == N ? -1 : freeSlots[activeCount++]; }
  void Free(int slotIndex) { freeSlots[--activeCount] = uint8_t(slotIndex); }
  // True when the stack agrees with which slots are in use (inUse[i] for slot i): exactly
  // activeCount slots in use, the free part of the stack naming each free slot once, every
  // entry a slot number.
  bool Agrees(const bool (&inUse)[N]) const;
};

template <int N>
inline bool HFreeSlots<N>::Agrees(const bool (&inUse)[N]) const {
  if (activeCount > N) return false;
  int used = 0;
  for (bool u : inUse) used += u ? 1 : 0;
  if (used != activeCount) return false;
  bool listed[N] = {};
  for (int i = 0; i < N; ++i) {
    if (freeSlots[i] >= N) return false;
    if (i < activeCount) continue;
    const int s = freeSlots[i];
    if (listed[s] || inUse[s]) return false;
    listed[s] = true;
  }
  return true;
}

// ---- slot records ----

struct HAlphaMotion {
  uint8_t active;
  uint8_t slotIndex;
  uint8_t from;
  uint8_t to;
  uint8_t mode;  // 0 fade, 1 hold `from` until the end
  int16_t prim;
  int32_t elapsed;
  int32_t duration;
  bool InUse() const { return active != 0; }
};

struct HAnimMotion {
  enum : uint8_t { Free = 0, Loop = 2, Once = 3 };
  uint8_t mode;
  uint8_t slotIndex;
  uint8_t frameCount;  // 1–16
  uint8_t current;     // the frame being shown
  int16_t prim;
  int16_t remaining;   // milliseconds left of the current frame
  int16_t frames[16];  // prim numbers
  int16_t frameTimes[16];
  bool InUse() const { return mode != Free; }
};

struct HMoveMotion {
  uint8_t curve;  // 0 free, 1–5
  uint8_t noSkip;
  uint8_t slotIndex;
  int32_t prim;
  int16_t fromX, fromY, toX, toY;
  int32_t elapsed;
  int32_t duration;
  bool InUse() const { return curve != 0; }
};

// Rotation and depth motions.
struct HValueMotion {
  uint8_t curve;  // 0 free, 1–5
  uint8_t noSkip;
  uint8_t slotIndex;
  int32_t prim;
  int16_t from, to;
  int32_t elapsed;
  int32_t duration;
  bool InUse() const { return curve != 0; }
};

struct HLipAnim {
  enum : uint8_t { Free = 0, Idle = 1, Syncing = 2 };
  uint8_t syncState;
  uint8_t slotIndex;
  uint8_t current;    // 0–3
  uint8_t audioSlot;  // 0–3
  int16_t prim;
  int16_t remaining;
  int16_t frames[4];
  int16_t frameTimes[4];
  bool InUse() const { return syncState != Free; }
};

struct HViewMotion {
  uint8_t curve;  // 0 none, 1–5
  uint8_t noSkip;
  int16_t fromX, fromY, fromZ, toX, toY, toZ;
  int32_t elapsed;
  int32_t duration;
};

// ---- tables ----

// A table of N records of type R over the common slot model.
template <class R, int N>
struct HMotionTable {
  static constexpr int kSlots = N;
  R entries[N] = {};
  HFreeSlots<N> stack;

  HMotionTable() {
    for (int i = 0; i < N; ++i) entries[i].slotIndex = uint8_t(i);
  }
  // The slot in use naming `prim` (searched in slot order), or null.
  R* Find(int prim);
  bool IsRunning(int prim) const;
  // Takes a slot for a new motion (null when the table is full); the caller fills it.
  R* Take();
  void Release(R& slot);
};

struct HAlphaMotions : HMotionTable<HAlphaMotion, 32> {
  void Start(int prim, int from, int to, int duration, int mode);
  void Stop(int prim);
  void AdvanceMotions(int step, HScene& scene);
  // 513 bytes.
  void Save(HByteBuffer& out) const;
  void Restore(HByteBuffer& in);
};

struct HAnimMotions : HMotionTable<HAnimMotion, 16> {
  // A new animation of one frame shown for `duration`; `once` plays it a single time.
  void Start(int prim, int frame, int duration, bool once);
  // Adds a frame to the prim's running animation (fewer than 16 frames); false if none runs.
  bool Append(int prim, int frame, int duration);
  // The prim stays linked to the frame it shows.
  void Stop(int prim);
  void AdvanceMotions(int step, HScene& scene);
  // 1169 bytes.
  void Save(HByteBuffer& out) const;
  void Restore(HByteBuffer& in);
};

struct HMoveMotions : HMotionTable<HMoveMotion, 16> {
  void Start(int prim, int fromX, int fromY, int toX, int toY, int duration, int curve, bool noSkip);
  void Stop(int prim);
  void AdvanceMotions(int step, HScene& scene);
  // 385 bytes.
  void Save(HByteBuffer& out) const;
  void Restore(HByteBuffer& in);
};

// Rotation (`rotation`) and depth (`z`) motions share the record; `field` picks the prim field.
template <int N>
struct HValueMotions : HMotionTable<HValueMotion, N> {
  int16_t HPrim::*field;
  explicit HValueMotions(int16_t HPrim::*f) : field(f) {}
  void Start(int prim, int from, int to, int duration, int curve, bool noSkip);
  void Stop(int prim);
  void AdvanceMotions(int step, HScene& scene);
  // N × 19 + N + 1 bytes (depth: 161).
  void Save(HByteBuffer& out) const;
  void Restore(HByteBuffer& in);
};

struct HRotationMotions : HValueMotions<16> {
  HRotationMotions();
};
struct HDepthMotions : HValueMotions<8> {
  HDepthMotions();
};

struct HLipAnims : HMotionTable<HLipAnim, 4> {
  // Stops the prim's lip animation, then takes a slot: idle, `current` 0, `remaining` =
  // times[0]; the prim's link is not touched.
  void Start(int prim, int audioSlot, const int16_t (&frames)[4], const int16_t (&times)[4], HScene& scene);
  // A syncing mouth is first closed (frame A).
  void Stop(int prim, HScene& scene);
  // on: syncing; off: a syncing mouth is closed and the animation becomes idle.
  void Sync(int prim, bool on, HScene& scene);
  // `voices` answers whether a voice still plays; null: none does.
  void AdvanceMotions(int step, HScene& scene, const HVoiceState* voices);
  // 101 bytes.
  void Save(HByteBuffer& out) const;
  void Restore(HByteBuffer& in);

 private:
  static void Close(HLipAnim& lip, HScene& scene);
};

// The single 3D view motion, moving `viewX`, `viewY`, `viewZ` of the scene's view.
struct HViewMotionSlot {
  HViewMotion motion = {};

  bool IsRunning() const { return motion.curve != 0; }
  // Finishes a running motion first (the view jumps to its target), then starts from the
  // view as it now is towards (toX, toY, toZ).
  void Start(HView& view, int toX, int toY, int toZ, int duration, int curve, bool noSkip);
  // A running motion ends with the view at its target.
  void Stop(HView& view);
  void AdvanceMotions(int step, HView& view);
};

// The 3D view's saved form: the motion record (22 bytes) and the view position: 34 bytes.
struct HSavedView {
  HViewMotion motion = {};
  int32_t viewX = 0, viewY = 0, viewZ = 0;

  static void Save(HByteBuffer& out, const HViewMotionSlot& slot, const HView& view);
  void Restore(HByteBuffer& in);
  void Apply(HViewMotionSlot& slot, HView& view) const;
};

// The seven tables of this file, in the order the tick advances them.
struct HMotionTables {
  HAlphaMotions alpha;
  HAnimMotions anim;
  HMoveMotions move;
  HRotationMotions rotation;
  HDepthMotions depth;
  HLipAnims lips;
  HViewMotionSlot view;
  // The audio side's answer to "is this voice still playing" (null: none is). Not saved.
  const HVoiceState* voices = nullptr;

  void AdvanceMotions(int step, HScene& scene);
  void SetVoiceState(const HVoiceState* v) { voices = v; }
};

// The motion sections of a game save, one after the other: alpha, animation, move and depth
// motions, lip animations, the 3D view (the rotation motions are not saved). A scratch copy:
// Restore reads and checks all six, Apply then replaces the live tables and the view.
struct HSavedMotions {
  HAlphaMotions alpha;
  HAnimMotions anim;
  HMoveMotions move;
  HDepthMotions depth;
  HLipAnims lips;
  HSavedView view;

  static void Save(HByteBuffer& out, const HMotionTables& tables, const HView& v);
  void Restore(HByteBuffer& in);
  void Apply(HMotionTables& tables, HView& v) const;
};
