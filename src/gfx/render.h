// The drawing operations on graphs: the unscaled blit by pixel loops, the transformed draw
// through pixman, the rectangle fill and the clip rectangle. The scene renderer
// (HScene::DrawPrim) and the text stylers use them; `view` gives the client size and the 3D
// view position that perspective placement reads.
#pragma once

#include <cstdint>

struct HGraph;
struct HPrim;
struct HView;

// Draw `source` into `target` as the prim says: BlitGraph when the prim is neither rotated
// nor scaled, else one pixman composite.
void DrawGraph(HGraph& target, int ox, int oy, const HPrim& prim, const HGraph& source, const HView& view);
// Turned and scaled draws onto an opaque target (the back buffer) are composed by the
// engine's own loop, which computes pixman's very pixels faster; false hands every such draw
// to pixman (the tests and benchmarks compare the two).
void SetOwnTurnedDraws(bool on);
// Unscaled, unrotated composition by the pixel loops (four rules, exact to the byte).
void BlitGraph(HGraph& target, int ox, int oy, const HPrim& prim, const HGraph& source, const HView& view);
// Fill the record's rectangle with colour (0xAARRGGBB) at the record's alpha.
void FillRect(HGraph& target, int ox, int oy, const HPrim& rect, uint32_t color);
// The target's clip rectangle, in 16-bit values, cut to the target.
void SetClip(HGraph& target, int left, int top, int width, int height);

// The part of a sprite's graph that is drawn, after cutting it to the stored picture.
// (shiftX, shiftY): how far the drawn part moved right/down because the requested rectangle
// started left of or above the picture.
struct HSourceRect {
  int su = 0, sv = 0, sw = 0, sh = 0;
  int shiftX = 0, shiftY = 0;
};
// False when nothing is left to draw.
bool SourceRectFor(const HPrim& prim, const HGraph& source, HSourceRect& out);
