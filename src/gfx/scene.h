// HScene: the scene tables the script machine holds by value — the 256 graphs, the 1024
// primitives (HPrim, 52-byte records whose bytes are their saved form), the 256-colour table,
// the 3D view position and the dissolve's work graph — with the tree operations on the prims
// (SetKind, Detach, AddToGroup, MoveAfter, HitTest, InitScene) and the renderer that draws
// the tree into a target graph (render.cpp).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "gfx/graph.h"
#include "res/memory.h"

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

// One drawing step of a frame, as the walk of the prim tree found it: everything that decides
// the pixels it writes, and the box it may write. Two records with the same bytes write the
// same pixels over the same pixels, so comparing a frame's steps with the last frame's tells
// exactly where the picture can have changed.
struct HDrawOp {
  const HGraph* source;          // the graph a sprite or text prim draws; null for tiles
  const uint32_t* sourcePixels;  // the source's shape and revision at the time of the walk
  uint64_t sourceRevision;
  HPrim prim;                    // as drawn: x, y and alpha taken along its link chain
  int32_t ox, oy;
  int32_t box[4];                // left, top, right, bottom (exclusive): what it may write
  int16_t clip[4];               // the target's clip rectangle in force (left, top, right, bottom)
  uint32_t color;                // a tile's colour
  HView view;
  int16_t sourceShape[6];        // width, height, offsetX, offsetY, originX, originY
  uint8_t kind;                  // kPrimTile, or kPrimSprite for sprites and text alike
  uint8_t sourceFlags;           // 1 allocated, 2 hasAlpha
  uint8_t cover;                 // sets every pixel of its box whatever was there before
  uint8_t transformed;           // takes the transformed path (sets the colour matrix's alpha)
  int32_t sourceFormat;
};
static_assert(std::has_unique_object_representations_v<HDrawOp>, "draw steps are compared byte by byte");

// Where a frame changed the target: up to kMaxRects disjoint rectangles (left, top, right,
// bottom exclusive). No rectangle: the frame is the same as the last one.
struct HDamage {
  static constexpr int kMaxRects = 8;
  int count = 0;
  int32_t rects[kMaxRects][4] = {};
  void Add(const int32_t (&box)[4]);
  void All(int width, int height);
};

// What the renderer keeps from one frame to the next so that it draws only what changed: the
// last frame's drawing steps and whether the target still holds exactly what they drew.
struct HFrameCache {
  static constexpr int kOpCapacity = 1024;
  std::unique_ptr<HDrawOp[]> ops[2];  // this frame's steps and the last frame's
  int count[2] = {0, 0};
  int current = 0;
  bool overflow = false;              // this frame had more steps than the table holds
  // The target the last frame was drawn into, its shape, and its revision after that frame.
  const HGraph* target = nullptr;
  const uint32_t* targetPixels = nullptr;
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  uint64_t targetRevision = 0;
  uint64_t drawnRevision = 0;         // after this frame's own drawing, before the transitions
  bool valid = false;                 // the target holds exactly what the last steps drew
  bool steady = false;                // the last steps, drawn again, leave the target as it is
  // The target before a frame compared with it; always copied in before it is read, so it is
  // not cleared when made (its pages cost nothing until the first comparison).
  std::unique_ptr<uint32_t[]> before;
  size_t beforeSize = 0;
  size_t beforeCounted = 0;           // its bytes, counted in the memory budget
  HDamage damage;                     // what this frame changed
  // Counts: frames drawn whole, frames of which only the changed part was drawn, and frames
  // not drawn at all because nothing changed.
  int64_t wholeFrames = 0;
  int64_t partialFrames = 0;
  int64_t skippedFrames = 0;

  HFrameCache() = default;
  HFrameCache(const HFrameCache&) = delete;
  HFrameCache& operator=(const HFrameCache&) = delete;
  ~HFrameCache() { ReleaseMemory(beforeCounted); }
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

  // Draw the whole tree from prim 0 into `target`.
  void DrawScene(HGraph& target);
  // One frame of the tick into `target` (the back buffer): the tree is walked as always (links
  // followed, clip prims applied), but only what differs from the last frame is drawn, and
  // `frame.damage` says where the target changed. FinishFrame follows the layers laid over the
  // frame (the transitions): whatever they wrote counts as changed, and is drawn anew next time.
  void DrawFrame(HGraph& target);
  void FinishFrame(const HGraph& target);
  // The walk: prim p and what it contains at the offset, as drawing steps appended to `ops`
  // (drawn at once when the table is full).
  void DrawPrim(HGraph& target, int p, int ox, int oy, int depth, HDrawOp* ops, int& count);

  HFrameCache frame;
  // The frame cache's tables, and the copy of a target of that size that a frame is compared
  // with (start-up; a scene that never had them gets the tables at its first frame).
  void AllocateFrame(int width, int height);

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
