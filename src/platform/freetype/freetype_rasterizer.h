// FreeTypeRasterizer: the GlyphRasterizer on FreeType, with the four IPA faces found by
// fontconfig (IPAGothic, IPAPGothic, IPAMincho, IPAPMincho).
#pragma once

#include <memory>

#include "platform/glyph_rasterizer.h"

// A new rasterizer; its faces are opened by Open.
std::unique_ptr<GlyphRasterizer> CreateFreeTypeRasterizer();

// The fontconfig family name of each face, in GlyphFace order.
extern const char* const kGlyphFaceFamilies[kGlyphFaceCount];
