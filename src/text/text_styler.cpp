// HTextStyler: surface, fonts, glyph rendering, layout of one character, pages and history.
#include "text/text_styler.h"

#include <cstring>

#include <string>

#include "app/application.h"
#include "gfx/render.h"
#include "platform/file.h"
#include "platform/log.h"
#include "res/exception.h"
#include "res/messages.h"
#include "script/system.h"

namespace {

// The view only matters to perspective prims; the cell's prim is a plain one.
const HView kPlainView{};

// A character of `s` at i, read as PutChar reads it: a byte of 0x80 or above and the byte
// after it form one code. Returns the bytes taken (0 at the end).
int ReadCode(const char* s, uint16_t& code) {
  const uint8_t c = uint8_t(s[0]);
  if (c == 0) return 0;
  if (c >= 0x80) {
    if (s[1] == 0) return 0;  // a lead byte without its second byte ends the text
    code = uint16_t(c << 8 | uint8_t(s[1]));
    return 2;
  }
  code = c;
  return 1;
}

}  // namespace

HTextStyler::~HTextStyler() { ReleaseSurface(); }

void HTextStyler::Bind(HGlyphSurface& glyphSurface, HSystem& system, HInput& input) {
  glyphs_ = &glyphSurface;
  system_ = &system;
  input_ = &input;
}

// ---- surface and pages ----

void HTextStyler::Create(int width, int height) {
  const auto clamp16 = [](int v) { return int16_t(v < 0 ? 0 : v > 32767 ? 32767 : v); };
  surface.CreateSurface(clamp16(width), clamp16(height), PixelFormat32bppARGB);
  created = 1;
  pageCount = 1;
  fontKind = 0;
  fontSize = 16;
  lineHeight = 0;
  speed = 0;
  penX = penY = 0;
  historyOn = 0;
  shownPage = currentPage = shownBack = 0;
  std::memset(glyphCount, 0, sizeof glyphCount);
  std::memset(pageData, 0, sizeof pageData);
  lineWidth = surface.width;
}

void HTextStyler::ReleaseSurface() {
  surface.FreeSurface();
  DeleteFonts();
  created = 0;
}

void HTextStyler::NewPage() {
  if (surface.pixels) std::memset(surface.pixels, 0, size_t(surface.width) * surface.height * 4);
  surface.Touch();
  penX = penY = 0;
  skipNow = 0;
  if (historyOn) {
    if (pageCount < kPageCount) ++pageCount;
    currentPage = int8_t((currentPage + 1) % kPageCount);
    shownPage = currentPage;
  }
  glyphCount[currentPage] = 0;
  pageData[currentPage][0] = pageData[currentPage][1] = 0;
  shownBack = 0;
}

void HTextStyler::UpdateRamp() {
  const uint32_t* colors = system_ ? system_->scene.colors : nullptr;
  MakeRamp(colors ? colors[bodyColour] : 0, colors ? colors[edgeColour] : 0, ramp);
}

void HTextStyler::SetHyphenation(const int32_t* width, const char* characters) {
  if (width) lineWidth = int16_t(*width <= 0 ? 1 : *width < surface.width ? *width : surface.width);
  if (characters) {
    int k = 0;
    for (const char* s = characters; k < 8;) {
      uint16_t code;
      const int n = ReadCode(s, code);
      if (n == 0) break;
      hyphenChars[k++] = code;
      s += n;
    }
    for (; k < 8; ++k) hyphenChars[k] = 0;
  }
}

bool HTextStyler::IsHyphenChar(uint16_t code) const {
  for (uint16_t h : hyphenChars)
    if (h != 0 && h == code) return true;
  return false;
}

// ---- fonts and glyphs ----

void HTextStyler::DeleteFonts() {
  GlyphRasterizer* r = glyphs_ ? glyphs_->rasterizer : nullptr;
  if (r) {
    r->DeleteFont(fixedFont);
    r->DeleteFont(proportionalFont);
  }
  fixedFont = proportionalFont = nullptr;
  fontKindMade = fontKindUsed = fontSizeMade = kNoFont;
}

// The font description: the character height is 2 × (size − edgeWidth), so the glyph and its
// outline fit the doubled cell; the average width is size − 2 (gothic) or size − 3 (mincho,
// drawn black). A height of 0 (an outline as wide as the size) takes the full doubled size.
void HTextStyler::MakeFonts(int resolvedKind) {
  DeleteFonts();
  fontKindMade = int8_t(resolvedKind);
  fontKindUsed = fontKind;
  fontSizeMade = fontSize;
  GlyphFontDescription d;
  d.height = (fontSize - edgeWidth) * 2;
  if (d.height <= 0) d.height = fontSize * 2;
  fontHeight_ = d.height;
  const bool gothic = resolvedKind == 0;
  d.width = gothic ? fontSize - 2 : fontSize - 3;
  d.weight = gothic ? 400 : 900;
  d.face = gothic ? GlyphFace::Gothic : GlyphFace::Mincho;
  GlyphRasterizer* r = glyphs_ ? glyphs_->rasterizer : nullptr;
  if (!r) return;
  fixedFont = r->CreateFont(d);
  d.face = gothic ? GlyphFace::ProportionalGothic : GlyphFace::ProportionalMincho;
  proportionalFont = r->CreateFont(d);
}

// The cell is filled over the glyph's advance as well when that is wider than the size, so
// that no column of an earlier glyph is ever copied with it.
int HTextStyler::RenderGlyph(uint16_t code) {
  HGlyphSurface& g = *glyphs_;
  const int resolved = fontKind == -1 ? (system_ && system_->GetSystemVariable(4) == 0 ? 0 : 1) : (fontKind == 0 ? 0 : 1);
  if (resolved != fontKindMade || fontSize != fontSizeMade) MakeFonts(resolved);
  const bool twoBytes = code >= 256;
  const bool fixed = pitchMode == 0 || (pitchMode == 1 && twoBytes);
  const GlyphFace face = resolved == 0 ? (fixed ? GlyphFace::Gothic : GlyphFace::ProportionalGothic)
                                       : (fixed ? GlyphFace::Mincho : GlyphFace::ProportionalMincho);
  const int size = fontSizeMade;
  const uint64_t key = HGlyphCache::Key(code, face, size, fontHeight_, edgeWidth);

  const HGlyphCache::Entry* hit = g.cache.Find(key);
  int advance, width;
  const uint8_t* entries;
  if (hit) {
    advance = hit->advance;
    width = hit->width;
    entries = hit->entries;
  } else {
    g.work.ClearRows(2 * (size + edgeWidth) + 1);
    char s[2];
    int length = 1;
    if (twoBytes) {
      s[0] = char(code >> 8);
      s[1] = char(code & 0xFF);
      length = 2;
    } else {
      s[0] = char(code);
    }
    GlyphFont* font = fixed ? fixedFont : proportionalFont;
    const int measured = g.rasterizer && font ? g.rasterizer->DrawText(font, s, length, 1, 1, g.work) : 0;
    advance = (measured + 2) / 2;
    width = advance > size ? (advance < kGlyphCellSize ? advance : kGlyphCellSize) : size;
    const int n = 2 * (size + edgeWidth) < 127 ? 2 * (size + edgeWidth) : 127;
    GrowOutline(g.work, g.edge, n > 2 * width - 1 ? n : 2 * width - 1, n, edgeWidth);
    ReduceGlyph(g.work, g.edge, width, size, g.entries);
    entries = g.entries;
    if (HGlyphCache::Entry* e = g.cache.Insert(key)) {
      e->advance = int16_t(advance);
      e->width = uint8_t(width);
      e->height = uint8_t(size);
      std::memcpy(e->entries, g.entries, size_t(width) * size);
    }
  }
  PaintCell(entries, width, size, ramp, g.cell);
  return advance;
}

void HTextStyler::CopyCell(int x, int y, int advance, int height) {
  HGlyphSurface& g = *glyphs_;
  g.cellPrim.w = int16_t(advance);
  g.cellPrim.h = int16_t(height);
  g.cellPrim.u = g.cellPrim.v = 0;
  BlitGraph(surface, x, y, g.cellPrim, g.cell, kPlainView);
}

// ---- layout ----

// Before any font has been made the line advances by the requested size (the size the first
// glyph will have), not by the "no font" marker.
void HTextStyler::NextLine() {
  const int size = fontSizeMade == kNoFont ? fontSize : fontSizeMade;
  penY = int16_t(penY + size + lineSpacing);
  penX = 0;
  lineHeight = 0;
}

void HTextStyler::EndPrint() {
  if (owner >= 0 && owner < kThreadCount && system_) system_->threads[owner].state &= ~HThread::WaitText;
  owner = -1;
  NextLine();
  printing = 0;
}

namespace {

// The standard-error line of a full page: which styler, the text being printed, what to do.
void ExplainPageFull(const HTextStyler& styler) {
  std::string which = "a styler";
  if (theApp && &styler >= theApp->stylers && &styler < theApp->stylers + kStylerCount)
    which = "styler " + std::to_string(&styler - theApp->stylers);
  SetFailureDetail(which + " would draw a 129th glyph on one page; a page holds " + std::to_string(kGlyphsPerPage) +
                   ": call TextClear to start a new page between messages (printing \"" +
                   Cp932ToUtf8Lossy(styler.text, "?") + "\")");
}

}  // namespace

void HTextStyler::PutChar() {
  if (readIndex < 0 || readIndex >= kStylerTextBytes) {
    EndPrint();
    return;
  }
  uint16_t code = 0;
  const int n = ReadCode(text + readIndex, code);
  if (n == 0) {
    if (text[readIndex] == 0) ++readIndex;  // past the NUL, as the end was read
    EndPrint();
    return;
  }
  readIndex = int16_t(readIndex + n);
  if (code == 0x7E) {  // "~": a line break
    NextLine();
    return;
  }
  const int advance = RenderGlyph(code);
  const int limit = IsHyphenChar(code) ? surface.width : lineWidth;
  if (advance <= limit && penX + advance > limit) NextLine();
  int16_t& count = glyphCount[currentPage];
  if (count >= kGlyphsPerPage) {
    ExplainPageFull(*this);
    RaiseException(kMsgStylerCharLimit, kGlyphsPerPage);
  }
  glyphs[currentPage][count++] = HGlyphRecord{bodyColour, edgeColour, fontKindUsed, fontSizeMade, penX, penY, code};
  CopyCell(penX, penY, advance, fontSizeMade);
  penX = int16_t(penX + advance + charSpacing);
  if (fontSizeMade > lineHeight) lineHeight = fontSizeMade;
}

// The requested font kind and the ramp of the styler's own colours come back afterwards too:
// browsing the history must not change the font of the next message, nor print it in the
// history colours.
void HTextStyler::ShowPage(int n) {
  n = ((n % kPageCount) + kPageCount) % kPageCount;
  shownBack = int8_t(n);
  if (surface.pixels) std::memset(surface.pixels, 0, size_t(surface.width) * surface.height * 4);
  surface.Touch();
  const uint8_t body = bodyColour, edge = edgeColour;
  const int8_t size = fontSize, kind = fontKind;
  if (n != 0) {
    bodyColour = historyBodyColour;
    edgeColour = historyEdgeColour;
    UpdateRamp();
  }
  const int page = (currentPage - n + kPageCount) % kPageCount;
  shownPage = int8_t(page);
  for (int k = 0; k < glyphCount[page] && k < kGlyphsPerPage; ++k) {
    const HGlyphRecord& r = glyphs[page][k];
    if (n == 0) {
      bodyColour = r.bodyColour;
      edgeColour = r.edgeColour;
      UpdateRamp();
    }
    fontKind = r.fontKind;
    fontSize = r.fontSize;
    const int advance = RenderGlyph(r.code);
    CopyCell(r.x, r.y, advance, r.fontSize);
  }
  bodyColour = body;
  edgeColour = edge;
  fontSize = size;
  fontKind = kind;
  UpdateRamp();
}

// ---- the eight ----

void BindTextStylers(HTextStyler (&stylers)[kStylerCount], HGlyphSurface& glyphSurface, HSystem& system, HInput& input) {
  for (int k = 0; k < kStylerCount; ++k) {
    stylers[k].Bind(glyphSurface, system, input);
    system.scene.textSurfaces[k] = &stylers[k].surface;
  }
}

void AdvanceTextStylers(HTextStyler (&stylers)[kStylerCount], int32_t elapsed) {
  for (HTextStyler& s : stylers) s.Advance(elapsed);
}

void ApplyFonts(HTextStyler (&stylers)[kStylerCount]) {
  for (HTextStyler& s : stylers) s.ShowPage(0);
}
