// HScene: the prim table's tree operations, the hit test, start-up and the saved forms of the
// colour, prim and graph tables.
#include "gfx/scene.h"

#include <cstring>

#include "res/exception.h"
#include "res/heap.h"

namespace {

// セーブデータのプリミティブが壊れています — a restored prim table that is not a tree.
constexpr char kMsgPrimTableDamaged[] =
    "\x83Z\x81[\x83u\x83" "f\x81[\x83^\x82\xCC\x83v\x83\x8A\x83~\x83" "e\x83" "B\x83u\x82\xAA\x89\xF3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7";

bool ValidPrim(int p) { return p >= 0 && p < HScene::kPrimCount; }

}  // namespace

HScene::HScene() {
  std::memset(prims, 0, sizeof prims);
  for (HPrim& p : prims) {
    p.kind = kPrimNull;
    p.parent = -1;
    p.scaleX = p.scaleY = 1000;
  }
  std::memset(colors, 0, sizeof colors);
}

void HScene::InitScene(int clientWidth, int clientHeight) {
  view.clientWidth = clientWidth;
  view.clientHeight = clientHeight;
  workGraph.CreateSurface(static_cast<int16_t>(clientWidth), static_cast<int16_t>(clientHeight),
                          PixelFormat32bppRGB);
  std::memset(colors, 0, sizeof colors);
  colors[1] = 0xFF000000u;
  colors[2] = 0xFFFFFFFFu;
  SetKind(0, kPrimGroup);
  prims[0].next = -1;
  for (HPrim& p : prims) p.link = -1;
  view.viewX = view.viewY = view.viewZ = 0;
  AllocateFrame(clientWidth, clientHeight);
}

HPrim& HScene::SetKind(int p, HPrimKind kind) {
  HPrim& prim = prims[p];
  if (prim.kind != kind) {
    if (prim.kind == kPrimGroup) {
      // The children leave the scene with their own state intact. A bounded walk: a damaged
      // list cannot make this loop.
      for (int n = 0; n < kPrimCount && prim.firstChild != -1 && ValidPrim(prim.firstChild); ++n)
        Detach(prim.firstChild);
      prim.firstChild = prim.lastChild = -1;
    }
    prim.kind = kind;
    prim.visible = 1;
    if (kind == kPrimGroup) {
      prim.firstChild = prim.lastChild = -1;
      prim.x = prim.y = 0;
    }
  }
  prim.link = -1;
  return prim;
}

void HScene::Detach(int p) {
  HPrim& prim = prims[p];
  if (prim.parent == -1) return;
  if (!ValidPrim(prim.parent)) {
    prim.parent = -1;
    return;
  }
  HPrim& parent = prims[prim.parent];
  if (prim.prev == -1) parent.firstChild = prim.next;
  else if (ValidPrim(prim.prev)) prims[prim.prev].next = prim.next;
  if (prim.next == -1) parent.lastChild = prim.prev;
  else if (ValidPrim(prim.next)) prims[prim.next].prev = prim.prev;
  prim.parent = -1;
}

bool HScene::IsSelfOrAncestor(int ancestor, int p) const {
  for (int n = 0; n <= kPrimCount && ValidPrim(p); ++n) {
    if (p == ancestor) return true;
    p = prims[p].parent;
  }
  return false;
}

// A group may not hold itself or one of its own ancestors: such a request is refused and
// changes nothing (not even the group's kind), so the tree stays a tree.
bool HScene::AddToGroup(int group, int p) {
  if (IsSelfOrAncestor(p, group)) return false;
  SetKind(group, kPrimGroup);
  Detach(p);
  HPrim& g = prims[group];
  HPrim& prim = prims[p];
  prim.parent = static_cast<int16_t>(group);
  prim.next = -1;
  if (g.firstChild == -1) {
    prim.prev = -1;
    g.firstChild = g.lastChild = static_cast<int16_t>(p);
  } else {
    prim.prev = g.lastChild;
    prims[g.lastChild].next = static_cast<int16_t>(p);
    g.lastChild = static_cast<int16_t>(p);
  }
  return true;
}

// Moving a prim after one of its own descendants would hang it below itself: refused, the
// prim stays where it is.
void HScene::MoveAfter(int p, int after) {
  const int target = prims[after].parent;
  if (target != -1 && p != after && IsSelfOrAncestor(p, target)) return;
  Detach(p);
  const int parentNumber = prims[after].parent;
  if (parentNumber == -1 || !ValidPrim(parentNumber)) return;
  HPrim& prim = prims[p];
  HPrim& a = prims[after];
  HPrim& parent = prims[parentNumber];
  prim.parent = static_cast<int16_t>(parentNumber);
  prim.prev = static_cast<int16_t>(after);
  prim.next = a.next;
  if (a.next == -1) parent.lastChild = static_cast<int16_t>(p);
  else prims[a.next].prev = static_cast<int16_t>(p);
  a.next = static_cast<int16_t>(p);
}

// A link chain that comes back to a prim already on it is cut there: the last prim not yet
// seen is the end of the chain.
int HScene::LinkEnd(int p) const {
  uint64_t seen[kPrimCount / 64] = {};
  seen[p >> 6] |= uint64_t(1) << (p & 63);
  while (prims[p].link != -1) {
    const int q = prims[p].link;
    if (!ValidPrim(q) || (seen[q >> 6] >> (q & 63) & 1)) break;
    seen[q >> 6] |= uint64_t(1) << (q & 63);
    p = q;
  }
  return p;
}

bool HScene::HitTest(int p, bool ignoreVisible, int mx, int my) {
  if (!ignoreVisible && !prims[p].visible) return false;
  int ox = 0, oy = 0;
  int a = prims[p].parent;
  if (a == -1) return false;
  for (int n = 0; ValidPrim(a); ++n) {
    if (n > kPrimCount || !prims[a].visible) return false;
    ox += prims[a].x;
    oy += prims[a].y;
    if (a == 0) return HitPrim(p, ox, oy, mx, my, 0);
    a = prims[a].parent;
  }
  return false;
}

// The test of one prim at (ox, oy). Rotation, scaling, pivot and perspective are ignored;
// children of a tested group are tested whether or not they are visible.
bool HScene::HitPrim(int p, int ox, int oy, int mx, int my, int depth) {
  if (depth > kPrimCount) return false;
  const HPrim& prim = prims[LinkEnd(p)];
  switch (prim.kind) {
    case kPrimGroup: {
      int c = prim.firstChild;
      for (int n = 0; ValidPrim(c) && n < kPrimCount; ++n, c = prims[c].next)
        if (HitPrim(c, ox + prim.x, oy + prim.y, mx, my, depth + 1)) return true;
      return false;
    }
    case kPrimTile:
      return prim.alpha != 0 && ox + prim.x <= mx && mx < ox + prim.x + prim.w && oy + prim.y <= my &&
             my < oy + prim.y + prim.h;
    case kPrimSprite: {
      if (prim.graph < 0 || prim.graph >= kGraphCount) return false;
      const HGraph& g = graphs[prim.graph];
      if (!g.allocated) return false;
      const int left = ox + prim.x + g.offsetX, top = oy + prim.y + g.offsetY;
      int width = g.width, height = g.height, su = 0, sv = 0;
      if (prim.drawFlags & kDrawSourceRect) {
        // u, v count from the stored picture's corner, as in drawing.
        width = prim.w < g.width ? prim.w : g.width;
        height = prim.h < g.height ? prim.h : g.height;
        su = prim.u;
        sv = prim.v;
      }
      if (mx < left || mx >= left + width || my < top || my >= top + height) return false;
      const int sx = su + mx - left, sy = sv + my - top;
      if (sx < 0 || sx >= g.width || sy < 0 || sy >= g.height) return false;
      return (g.Row(sy)[sx] >> 24) != 0;
    }
    default:
      return false;
  }
}

// ---- saved forms ----

void HScene::SaveColors(HByteBuffer& out) const { out.Write(colors, sizeof colors); }

void HScene::RestoreColors(HByteBuffer& in) { in.Read(colors, sizeof colors); }

void HScene::SavePrims(HByteBuffer& out) const { out.Write(prims, sizeof prims); }

namespace {

// A table is a tree when every group's child list runs from firstChild to lastChild through
// consistent prev/next links to children whose parent is the group, every prim with a parent
// is on that parent's list, and no parent chain loops.
bool IsTree(const HPrim* t) {
  int listed[HScene::kPrimCount] = {};
  for (int g = 0; g < HScene::kPrimCount; ++g) {
    if (t[g].kind != kPrimGroup) continue;
    int prev = -1, c = t[g].firstChild, n = 0;
    for (; c != -1; prev = c, c = t[c].next) {
      if (!ValidPrim(c) || ++n > HScene::kPrimCount || t[c].parent != g || t[c].prev != prev) return false;
      ++listed[c];
    }
    if (t[g].lastChild != prev) return false;
  }
  for (int p = 0; p < HScene::kPrimCount; ++p) {
    const int parent = t[p].parent;
    if (parent == -1) continue;
    if (!ValidPrim(parent) || t[parent].kind != kPrimGroup || listed[p] != 1) return false;
    int a = parent;
    for (int n = 0; a != -1; a = t[a].parent)
      if (!ValidPrim(a) || a == p || ++n > HScene::kPrimCount) return false;
  }
  return true;
}

}  // namespace

// The bytes come back as saved; a table that is not a tree (a damaged save) is refused before
// anything is replaced, since drawing and hit testing rely on the tree.
void HScene::RestorePrims(HByteBuffer& in) {
  const uint8_t* bytes = in.Take(sizeof prims);
  static HPrim incoming[kPrimCount];
  std::memcpy(incoming, bytes, sizeof incoming);
  if (!IsTree(incoming)) RaiseException(kMsgPrimTableDamaged);
  std::memcpy(prims, incoming, sizeof prims);
}

void HScene::SaveGraphs(HByteBuffer& out) const {
  for (const HGraph& g : graphs) g.SaveGraph(out);
}

void HScene::RestoreGraphs(HByteBuffer& in, HPackManager& packs) {
  for (HGraph& g : graphs) g.RestoreGraph(in, packs);
}
