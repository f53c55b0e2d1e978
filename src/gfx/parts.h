// Parts: 16 objects, each holding a strip of equally sized frames loaded from PARTS data and
// writing one frame at a time into a fixed rectangle of a target graph (the eyes or the mouth
// of a character picture); every sprite of that graph then shows the changed picture. The
// parts motion table (8 slots, the common slot model of motion.h) cross-fades the region from
// the frame shown to another frame. Saved forms: the 16 objects (HSavedParts, a scratch copy
// applied after the graphs are restored) and the motion table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/motion.h"
#include "res/hstring.h"

struct HByteBuffer;
struct HGraph;
struct HPackManager;

inline constexpr int kPartsCount = 16;
inline constexpr int kPartsHeaderSize = 36;

struct HParts {
  int16_t graph = 0;                // target graph 0–255
  int16_t current = 0;              // frame last written into the target graph
  uint32_t* frameData = nullptr;    // frames × height × width premultiplied pixels; owned
  HString name;                     // the request last loaded
  uint8_t header[kPartsHeaderSize] = {};  // the first 36 bytes of the data as loaded
  uint8_t tintRed = 100, tintGreen = 100, tintBlue = 100;

  HParts() = default;
  HParts(const HParts&) = delete;
  HParts& operator=(const HParts&) = delete;
  ~HParts() { ReleaseFrames(); }

  // Releases the frames; with a request (not null) loads PARTS data through the pack manager.
  // Data that is not visual data of kind 2, or whose payload is shorter than its header
  // announces, raises "PARTSデータ以外(%s)を読み込みました".
  void LoadParts(HPackManager& packs, const char* request);
  // The same for data already in memory (after the frames were released).
  void LoadPartsData(const uint8_t* data, int32_t size, const char* request);
  void ReleaseFrames();
  // TintPixels over all frames held, the percentages recorded; the target is not rewritten.
  void TintParts(int red, int green, int blue);
  // Frame f into the target rectangle, which becomes `current`; nothing when the frame, the
  // target or the rectangle does not fit (see parts.cpp).
  void SelectFrame(int f, HGraph* graphs);
  // The mix of frame f (weight k, 0–255) and `current` into the target rectangle.
  void BlendFrame(int f, int k, HGraph* graphs);

  bool HasFrames() const { return frameData != nullptr; }
  // The bytes the frames take (0 without frames).
  size_t FrameBytes() const;
  int16_t Width() const;
  int16_t Height() const;
  int16_t X() const;
  int16_t Y() const;
  int16_t Frames() const;

 private:
  // The target graph when frame f and the current frame can be written, else null.
  HGraph* Target(int f, HGraph* graphs) const;
  const uint32_t* Frame(int f) const;
};

struct HPartsMotion {
  uint8_t active;
  uint8_t slotIndex;
  uint8_t parts;  // 0–15
  uint8_t frame;  // target frame
  int32_t elapsed;
  int32_t duration;
  bool InUse() const { return active != 0; }
};

struct HPartsMotions {
  static constexpr int kSlots = 8;
  HPartsMotion entries[kSlots] = {};
  HFreeSlots<kSlots> stack;

  HPartsMotions();
  void StartPartsMotion(int parts, int frame, int duration);
  void Stop(int parts);
  bool IsRunning(int parts) const;
  void AdvanceMotions(int step, HParts* parts, HGraph* graphs);
  // 105 bytes.
  void Save(HByteBuffer& out) const;
  void Restore(HByteBuffer& in);
};

// The saved form of the 16 objects: per object, present (1 if it holds frames), then graph,
// current, name, and the three tint percentages.
struct HSavedParts {
  struct Entry {
    bool present = false;
    int16_t graph = 0, current = 0;
    HString name;
    uint8_t tint[3] = {100, 100, 100};
  };
  Entry entries[kPartsCount];

  static void Save(HByteBuffer& out, const HParts* parts);
  // Reads and checks the section; changes nothing live.
  void Restore(HByteBuffer& in);
  // Brings the objects back: absent ones released; present ones reloaded, tinted and their
  // current frame written into the (already restored) target graph.
  void Apply(HParts* parts, HPackManager& packs, HGraph* graphs) const;
};
