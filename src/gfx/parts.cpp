// Parts objects: loading, tint, writing and cross-fading frames, the parts motion table and
// the saved forms.
#include "gfx/parts.h"

#include <cstdlib>
#include <cstring>

#include "gfx/graph.h"
#include "gfx/mix_rows.h"
#include "res/exception.h"
#include "res/heap.h"
#include "res/memory.h"
#include "res/messages.h"
#include "res/pack.h"

namespace {

// Builds a signed little-endian value from two bytes: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives
// -1.
int16_t HeaderField(const uint8_t* h, int offset) { return int16_t(h[offset] | (h[offset + 1] << 8)); }

[[noreturn]] void RaiseDamaged() { RaiseException("%s", kMsgDataTruncated); }

}  // namespace

// These five read the raw header kept from the last successful load. ReleaseFrames does not clear
// it, so the sizes can outlive the pixels; check frameData before relying on them.
int16_t HParts::Width() const { return HeaderField(header, 8); }
int16_t HParts::Height() const { return HeaderField(header, 10); }
int16_t HParts::X() const { return HeaderField(header, 12); }
int16_t HParts::Y() const { return HeaderField(header, 14); }
int16_t HParts::Frames() const { return HeaderField(header, 20); }

// The frames' bytes as counted in the memory budget: the payload of the header they were
// loaded with (the header travels with the frames wherever they go).
size_t HParts::FrameBytes() const { return frameData ? size_t(HVisualHeader::Read(header).PayloadSize()) : 0; }

void HParts::ReleaseFrames() {
  if (frameData) ReleaseMemory(FrameBytes());
  std::free(frameData);
  frameData = nullptr;
}

void HParts::LoadParts(HPackManager& packs, const char* request) {
  ReleaseFrames();
  if (!request) return;
  packs.Load(request);
  try {
    LoadPartsData(packs.loaded.data, packs.loaded.size, request);
  } catch (...) {
    ExplainRefusedVisual(packs, request, HVisualUse::Parts);
    packs.loaded.Resize(0);
    throw;
  }
  packs.loaded.Resize(0);
}

// Everything is checked before anything changes: a refused resource leaves the object
// without frames (they were released first) and its name, header and tint as they were.
void HParts::LoadPartsData(const uint8_t* data, int32_t size, const char* request) {
  ReleaseFrames();
  if (!HVisualHeader::HasMagic(data, size) || size < kVisualHeaderSize) RaiseException(kMsgNotPartsData, request);
  const HVisualHeader h = HVisualHeader::Read(data);
  if (h.kind != kVisualParts) RaiseException(kMsgNotPartsData, request);
  const int64_t payload = h.PayloadSize();
  if (payload < 0 || payload > int64_t(size) - kVisualHeaderSize) RaiseException(kMsgNotPartsData, request);
  // 64-byte aligned as the surfaces are: the cross-fade reads two frames with wide loads.
  // The frames are pixel memory of the engine's and count against the budget.
  ReserveMemory(size_t(payload));
  void* memory = nullptr;
  if (posix_memalign(&memory, 64, (size_t(payload) + 63) & ~size_t(63)) != 0) {
    ReleaseMemory(size_t(payload));
    RaiseOutOfMemory();
  }
  std::memcpy(memory, data + kVisualHeaderSize, size_t(payload));
  frameData = static_cast<uint32_t*>(memory);
  // A payload holds at least one pixel, so the data has its 36 bytes.
  std::memcpy(header, data, kPartsHeaderSize);
  name.Set(request);
  tintRed = tintGreen = tintBlue = 100;
}

// The pixels are changed in place, in all frames at once. The target graph shows the tint only
// when a frame is next written or blended. The percentages are stored in one byte each; PartsRGB
// keeps them within 0 to 200.
void HParts::TintParts(int red, int green, int blue) {
  if (!frameData) return;
  TintPixels(frameData, red, green, blue, int32_t(Frames()) * Width() * Height());
  tintRed = uint8_t(red);
  tintGreen = uint8_t(green);
  tintBlue = uint8_t(blue);
}

// Frames lie one after another without gaps: at 64 by 32 pixels, frame 2 starts at pixel 4096. The
// number is not checked here, so callers go through Target first.
const uint32_t* HParts::Frame(int f) const { return frameData + size_t(f) * Width() * Height(); }

// frameData is tested before the sizes are used, because the header may describe frames already
// released. The rectangle must lie wholly inside the graph: X 600 with width 40 fits a graph 640
// wide, width 41 does not. Nothing is clipped; a misfit means no write at all.
HGraph* HParts::Target(int f, HGraph* graphs) const {
  if (!frameData || f < 0 || f >= Frames() || graph < 0 || graph > 255) return nullptr;
  HGraph& g = graphs[graph];
  const int x = X(), y = Y();
  if (!g.allocated || !g.hasAlpha || !g.pixels || x < 0 || y < 0) return nullptr;
  if (x + Width() > g.width || y + Height() > g.height) return nullptr;
  return &g;
}

void HParts::SelectFrame(int f, HGraph* graphs) {
  HGraph* g = Target(f, graphs);
  if (!g) return;
  const int w = Width(), h = Height();
  const uint32_t* src = Frame(f);
  // Copied row by row, since the frame is packed at its own width while the rows of the graph lie
  // further apart when it is wider.
  for (int row = 0; row < h; ++row) std::memcpy(g->Row(Y() + row) + X(), src + size_t(row) * w, size_t(w) * 4);
  g->Touch();
  // Set only after a real write, so a refused frame leaves current naming the one written before.
  current = int16_t(f);
}

// The current frame must be one of the frames held as well (after loading fewer frames it
// may not be): otherwise nothing is written, and the motion's last step shows frame f.
void HParts::BlendFrame(int f, int k, HGraph* graphs) {
  // At full weight the current frame has no share, so it need not be valid. current is left alone
  // here; SelectFrame is what changes it.
  if (k >= 255) {
    HGraph* g = Target(f, graphs);
    if (!g) return;
    const int w = Width(), h = Height();
    const uint32_t* src = Frame(f);
    for (int row = 0; row < h; ++row) std::memcpy(g->Row(Y() + row) + X(), src + size_t(row) * w, size_t(w) * 4);
    g->Touch();
    return;
  }
  HGraph* g = Target(f, graphs);
  if (!g || current < 0 || current >= Frames()) return;
  const int w = Width(), h = Height();
  // fp is the frame being faded in, with weight k, and cp the one it replaces. Both come from the
  // untouched strip and not from the graph, so repeated steps do not build on each other's
  // rounding.
  const uint32_t *fp = Frame(f), *cp = Frame(current);
  for (int row = 0; row < h; ++row)
    MixRow(g->Row(Y() + row) + X(), fp + size_t(row) * w, cp + size_t(row) * w, w, k < 0 ? 0 : k);
  g->Touch();
}

// ---- the parts motion table ----

HPartsMotions::HPartsMotions() {
  // A slot's number is what Stop and AdvanceMotions hand back to the stack, and Restore insists
  // that it matches the position.
  for (int i = 0; i < kSlots; ++i) entries[i].slotIndex = uint8_t(i);
}

// Returning at the first match is enough, because StartPartsMotion stops an object's motion before
// it starts another. The region keeps the mix last written.
void HPartsMotions::Stop(int parts) {
  for (HPartsMotion& s : entries)
    if (s.InUse() && s.parts == parts) {
      s.active = 0;
      stack.Free(s.slotIndex);
      return;
    }
}

bool HPartsMotions::IsRunning(int parts) const {
  for (const HPartsMotion& s : entries)
    if (s.InUse() && s.parts == parts) return true;
  return false;
}

void HPartsMotions::StartPartsMotion(int parts, int frame, int duration) {
  // Stopping first frees the object's own slot, so a restart succeeds even with all 8 slots taken.
  // With no slot free, Take gives a negative number and nothing starts.
  Stop(parts);
  const int n = stack.Take();
  if (n < 0) return;
  HPartsMotion& s = entries[n];
  s.active = 1;
  s.parts = uint8_t(parts);
  s.frame = uint8_t(frame);
  s.elapsed = 0;
  s.duration = duration;
}

void HPartsMotions::AdvanceMotions(int step, HParts* parts, HGraph* graphs) {
  for (HPartsMotion& s : entries) {
    if (!s.InUse()) continue;
    HParts& p = parts[s.parts];
    // The sum is made in 64 bits so that a large step cannot overflow.
    const int64_t e = int64_t(s.elapsed) + step;
    // A negative step ends the motion at once, just as reaching the duration does. SelectFrame
    // then writes the final frame and makes it current.
    if (step < 0 || e >= s.duration) {
      s.elapsed = e >= s.duration ? s.duration : int32_t(e < INT32_MIN ? INT32_MIN : e);
      p.SelectFrame(s.frame, graphs);
      s.active = 0;
      stack.Free(s.slotIndex);
    } else {
      s.elapsed = int32_t(e);
      // With duration 200 and elapsed 50 the weight is 12750 / 200 = 63. At 199 it is 253, so this
      // branch stays below full weight. current does not change during the fade, which keeps its
      // starting frame fixed.
      p.BlendFrame(s.frame, s.elapsed * 255 / s.duration, graphs);
    }
  }
}

void HPartsMotions::Save(HByteBuffer& out) const {
  for (const HPartsMotion& s : entries) {
    out.WriteValue<uint8_t>(s.active);
    out.WriteValue<uint8_t>(s.slotIndex);
    out.WriteValue<uint8_t>(s.parts);
    out.WriteValue<uint8_t>(s.frame);
    out.WriteValue<int32_t>(s.elapsed);
    out.WriteValue<int32_t>(s.duration);
  }
  out.Write(stack.freeSlots, kSlots);
  out.WriteValue<uint8_t>(stack.activeCount);
}

void HPartsMotions::Restore(HByteBuffer& in) {
  // Read into a scratch table, so that damaged data leaves the live one as it was.
  HPartsMotions r;
  bool inUse[kSlots];
  for (int i = 0; i < kSlots; ++i) {
    HPartsMotion& s = r.entries[i];
    s.active = in.ReadValue<uint8_t>();
    s.slotIndex = in.ReadValue<uint8_t>();
    s.parts = in.ReadValue<uint8_t>();
    s.frame = in.ReadValue<uint8_t>();
    s.elapsed = in.ReadValue<int32_t>();
    s.duration = in.ReadValue<int32_t>();
    inUse[i] = s.InUse();
    if (s.slotIndex != i) RaiseDamaged();
    // The object number is checked because AdvanceMotions uses it as an index. The frame number
    // needs no check here: Target refuses one the object does not hold.
    if (s.InUse() && (s.parts >= kPartsCount || s.duration < 1 || s.duration > 30000 || s.elapsed < 0 ||
                      s.elapsed >= s.duration))
      RaiseDamaged();
  }
  in.Read(r.stack.freeSlots, kSlots);
  r.stack.activeCount = in.ReadValue<uint8_t>();
  if (!r.stack.Agrees(inUse)) RaiseDamaged();
  *this = r;
}

// ---- the saved form of the objects ----

void HSavedParts::Save(HByteBuffer& out, const HParts* parts) {
  for (int i = 0; i < kPartsCount; ++i) {
    const HParts& p = parts[i];
    out.WriteValue<uint8_t>(p.HasFrames() ? 1 : 0);
    // An object without frames takes a single byte, so the section's length varies and Restore
    // must skip the same fields.
    if (!p.HasFrames()) continue;
    out.WriteValue<int16_t>(p.graph);
    out.WriteValue<int16_t>(p.current);
    out.WriteString(p.name);
    out.WriteValue<uint8_t>(p.tintRed);
    out.WriteValue<uint8_t>(p.tintGreen);
    out.WriteValue<uint8_t>(p.tintBlue);
  }
}

// A graph outside 0–255 or a frame outside 0–255 is damaged data; a tint percentage above
// 200 is read as 100, as PartsRGB would take it.
void HSavedParts::Restore(HByteBuffer& in) {
  HSavedParts r;
  for (Entry& e : r.entries) {
    e.present = in.ReadValue<uint8_t>() != 0;
    if (!e.present) continue;
    e.graph = in.ReadValue<int16_t>();
    e.current = in.ReadValue<int16_t>();
    in.ReadString(e.name);
    for (uint8_t& t : e.tint) {
      t = in.ReadValue<uint8_t>();
      if (t > 200) t = 100;
    }
    if (e.graph < 0 || e.graph > 255 || e.current < 0 || e.current > 255) RaiseDamaged();
  }
  // Reached only when the whole section has been read and accepted.
  for (int i = 0; i < kPartsCount; ++i) entries[i] = r.entries[i];
}

void HSavedParts::Apply(HParts* parts, HPackManager& packs, HGraph* graphs) const {
  for (int i = 0; i < kPartsCount; ++i) {
    const Entry& e = entries[i];
    HParts& p = parts[i];
    if (!e.present) {
      p.ReleaseFrames();
      continue;
    }
    // The order matters: loading resets the tint to 100, so TintParts comes after it, and
    // SelectFrame comes last because it copies the tinted pixels into the graph set here.
    p.graph = e.graph;
    p.current = e.current;
    p.LoadParts(packs, e.name.Text());
    p.TintParts(e.tint[0], e.tint[1], e.tint[2]);
    p.SelectFrame(p.current, graphs);
  }
}
