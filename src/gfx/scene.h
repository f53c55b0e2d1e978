// HScene: the scene tables the script machine holds by value — the 256 graphs, the 1024
// primitives (HPrim, 52-byte records whose bytes are their saved form), the 256-colour table,
// the 3D view position and the dissolve's work graph — with the tree operations on the prims
// (SetKind, Detach, AddToGroup, MoveAfter, HitTest, InitScene) and the renderer that draws
// the tree into a target graph (render.cpp).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "gfx/graph.h"

struct HByteBuffer;
struct HPackManager;

enum HPrimKind : int8_t {
  kPrimNull = 0,
  kPrimGroup = 1,
  kPrimTile = 2,
  kPrimSprite = 4,
  kPrimText = 5,
  kPrimClip = 6,
};

enum HDrawFlag : uint8_t {
  kDrawSourceRect = 1,   // u, v, w, h select part of a sprite's graph
  kDrawOwnPivot = 2,     // pivotX, pivotY replace the graph's origin
  kDrawPerspective = 4,  // placed and scaled by the 3D view
};

// One primitive. The layout is the saved form, byte for byte (little-endian host).
struct HPrim {
  uint8_t reserved[4];
  int8_t kind;
  uint8_t visible;
  uint8_t drawFlags;
  uint8_t alpha;
  int16_t parent;
  int16_t link;
  int16_t prev;
  int16_t next;
  int16_t x;
  int16_t y;
  int16_t z;
  int16_t w;
  int16_t h;
  int16_t u;
  int16_t v;
  int16_t pivotX;
  int16_t pivotY;
  int16_t rotation;
  int16_t scaleX;
  int16_t scaleY;
  int16_t firstChild;
  int16_t lastChild;
  int16_t graph;
  int16_t color;
  int16_t styler;
  uint8_t reserved2[2];
};

static_assert(std::endian::native == std::endian::little, "saved records are little-endian");
static_assert(sizeof(HPrim) == 52, "HPrim is the 52-byte saved record");
static_assert(offsetof(HPrim, kind) == 4 && offsetof(HPrim, parent) == 8 &&
              offsetof(HPrim, x) == 16 && offsetof(HPrim, rotation) == 34 &&
              offsetof(HPrim, firstChild) == 40 && offsetof(HPrim, styler) == 48);

// What perspective placement and the client-sized defaults read.
struct HView {
  int32_t clientWidth = 640;
  int32_t clientHeight = 480;
  int32_t viewX = 0;
  int32_t viewY = 0;
  int32_t viewZ = 0;
};

struct HScene {
  static constexpr int kGraphCount = 256;
  static constexpr int kPrimCount = 1024;
  static constexpr int kColorCount = 256;

  HGraph graphs[kGraphCount];
  HPrim prims[kPrimCount];
  uint32_t colors[kColorCount];  // 0xAARRGGBB
  HGraph workGraph;              // the dissolve's work graph, client-sized
  HView view;                    // client size and the 3D view position
  // The surfaces that text prims draw, one per text styler; set by the text subsystem,
  // a null entry draws nothing.
  const HGraph* textSurfaces[8] = {};
  // The message-window colour (0xAARRGGBB) that tiles of colour -1 use; refreshed from the
  // configuration slots before each frame.
  uint32_t messageWindowColor = 0;

  HScene();
  HScene(const HScene&) = delete;
  HScene& operator=(const HScene&) = delete;

  // Start-up step of the script machine: work graph at the client size, default colours, the
  // empty root group, all links cleared, the view at (0, 0, 0).
  void InitScene(int clientWidth, int clientHeight);

  // Prim operations; `p` etc. are prim numbers 0–1023 (callers check).
  HPrim& SetKind(int p, HPrimKind kind);
  void Detach(int p);
  // Refuses (returns false, changes nothing) a request that would put a group into itself or
  // into one of its own descendants.
  bool AddToGroup(int group, int p);
  void MoveAfter(int p, int after);
  // True if (mx, my) lies on the prim, as a player sees it: visible ancestors up to prim 0,
  // links followed, sprites by their picture's alpha.
  bool HitTest(int p, bool ignoreVisible, int mx, int my);
  // The prim at the end of p's link chain (p itself if it has no link). A chain that returns
  // to a prim already on it is cut there: its last new prim is the end.
  int LinkEnd(int p) const;
  // True if `ancestor` is `p` or lies on p's parent chain.
  bool IsSelfOrAncestor(int ancestor, int p) const;

  // Draw the tree from prim 0 into `target` (the back buffer).
  void DrawScene(HGraph& target);
  void DrawPrim(HGraph& target, int p, int ox, int oy, int depth = 0);

  // Saved forms: 1024 colour bytes; 53,248 prim bytes; the graph table.
  void SaveColors(HByteBuffer& out) const;
  void RestoreColors(HByteBuffer& in);
  void SavePrims(HByteBuffer& out) const;
  void RestorePrims(HByteBuffer& in);
  void SaveGraphs(HByteBuffer& out) const;
  void RestoreGraphs(HByteBuffer& in, HPackManager& packs);

 private:
  bool HitPrim(int p, int ox, int oy, int mx, int my, int depth);
};
