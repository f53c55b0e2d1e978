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
#include "text/extended_chars.h"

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

// The code point class of a character code, for the translated layout: one-byte characters
// as ASCII, extended codes by the table, and cp932's own Greek, Cyrillic and quotes as a
// letter of their script; 0 for everything else (kana, kanji, full-width forms).
uint32_t ScriptCodePoint(uint16_t code) {
  if (code < 0x80) return code;
  if ((code >= 0x839F && code <= 0x83B6) || (code >= 0x83BF && code <= 0x83D6)) return 0x391;  // Greek
  if ((code >= 0x8440 && code <= 0x8460) || (code >= 0x8470 && code <= 0x8491)) return 0x410;  // Cyrillic
  if (code >= 0x8165 && code <= 0x8168) return 0x201C;  // quotation marks
  return ExtendedCharacters().CodePointOf(code);
}

// The code point of a Greek or Cyrillic letter of cp932 (JIS order: Greek without final sigma,
// Cyrillic with Ё after Е), 0 for any other code.
uint32_t Cp932LetterCodePoint(uint16_t code) {
  if (code >= 0x839F && code <= 0x83B6) return 0x391 + (code - 0x839F) + (code - 0x839F >= 17 ? 1 : 0);
  if (code >= 0x83BF && code <= 0x83D6) return 0x3B1 + (code - 0x83BF) + (code - 0x83BF >= 17 ? 1 : 0);
  if (code >= 0x8440 && code <= 0x8460) {
    const int k = code - 0x8440;
    return k == 6 ? 0x401 : 0x410 + (k > 6 ? k - 1 : k);
  }
  if (code >= 0x8470 && code <= 0x8491 && code != 0x847F) {
    const int k = code - 0x8470 - (code > 0x847F ? 1 : 0);
    return k == 6 ? 0x451 : 0x430 + (k > 6 ? k - 1 : k);
  }
  return 0;
}

bool IsLetterPoint(uint32_t cp) {
  return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) ||
         (cp >= 0x370 && cp <= 0x52F) || (cp >= 0x1E00 && cp <= 0x1FFF);
}

}  // namespace

bool IsLetterCode(uint16_t code) { return IsLetterPoint(ScriptCodePoint(code)); }

bool IsProportionalCode(uint16_t code) {
  const uint32_t cp = ScriptCodePoint(code);
  return cp == 0x20 || (cp != 0x7E && IsAlphabeticCodePoint(cp));
}

// Neither a space nor a character that may break anywhere.
bool IsWordCode(uint16_t code) {
  const uint32_t cp = ScriptCodePoint(code);
  return cp != 0x20 && cp != 0x7E && IsWordCodePoint(cp);
}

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
  pageTranslated = 0;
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
  pageTranslated = 0;
  ReportCleared();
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

bool HTextStyler::TranslationOn() const { return system_ && !system_->stringOverrides.Empty(); }

// Alphabetic: the text holds a Latin, Greek or Cyrillic letter. In words: alphabetic, or it
// holds a space or Hangul. A Japanese translation is neither and is laid out as originals are.
void HTextStyler::ClassifyPrint() {
  printAlphabetic = printWords = 0;
  inWord = 0;
  if (!printTranslated) return;
  uint16_t code = 0;
  for (int i = 0, n; i < kStylerTextCapacity && (n = ReadCode(text + i, code)) > 0; i += n) {
    const uint32_t cp = ScriptCodePoint(code);
    if (IsLetterPoint(cp)) printAlphabetic = 1;
    if (cp == 0x20 || (cp >= 0x1100 && IsWordCodePoint(cp))) printWords = 1;  // a space, Hangul
  }
  if (printAlphabetic) printWords = 1;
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
  GlyphRasterizer* r = glyphs_ ? glyphs_->OpenedRasterizer() : nullptr;
  if (!r) return;
  fixedFont = r->CreateFont(d);
  d.face = gothic ? GlyphFace::ProportionalGothic : GlyphFace::ProportionalMincho;
  proportionalFont = r->CreateFont(d);
}

// The cell is filled over the glyph's advance as well when that is wider than the size, so
// that no column of an earlier glyph is ever copied with it.
int HTextStyler::RenderGlyph(uint16_t code, bool proportional) {
  HGlyphSurface& g = *glyphs_;
  const int resolved = fontKind == -1 ? (system_ && system_->GetSystemVariable(4) == 0 ? 0 : 1) : (fontKind == 0 ? 0 : 1);
  if (resolved != fontKindMade || fontSize != fontSizeMade) MakeFonts(resolved);
  const bool twoBytes = code >= 256;
  const bool fixed = !proportional && (pitchMode == 0 || (pitchMode == 1 && twoBytes));
  const GlyphFace face = resolved == 0 ? (fixed ? GlyphFace::Gothic : GlyphFace::ProportionalGothic)
                                       : (fixed ? GlyphFace::Mincho : GlyphFace::ProportionalMincho);
  const int size = fontSizeMade;
  // Greek and Cyrillic letters of translated alphabetic text are drawn by their code point, in
  // a proportional design (the message faces hold them only as full-width forms); their
  // glyphs are cached apart from the same codes of an original text.
  const uint32_t letter = proportional && twoBytes ? Cp932LetterCodePoint(code) : 0;
  const uint64_t key = HGlyphCache::Key(code, face, size, fontHeight_, edgeWidth) | (letter ? uint64_t(1) << 48 : 0);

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
    // A character cp932 lacks (a translation's) is drawn by its code point.
    const uint32_t extended = letter ? letter : twoBytes ? ExtendedCharacters().CodePointOf(code) : 0;
    const int measured = !g.rasterizer || !font ? 0
                         : extended          ? g.rasterizer->DrawCodePoint(font, extended, 1, 1, g.work)
                                             : g.rasterizer->DrawText(font, s, length, 1, 1, g.work);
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
  ReportCompleted();
}

// The word's glyphs are measured with the glyphs themselves (each rendered once more when it
// is drawn, from the glyph cache), so the width is the one they take when drawn.
int HTextStyler::MeasureWord(int at) {
  int width = 0, glyphCountInWord = 0;
  uint16_t code = 0;
  for (int i = at, n; i < kStylerTextCapacity && (n = ReadCode(text + i, code)) > 0 && IsWordCode(code); i += n) {
    width += RenderGlyph(code, printAlphabetic && IsProportionalCode(code)) + (glyphCountInWord++ ? charSpacing : 0);
    if (code == '-') break;  // a line may break after a hyphen
  }
  return width;
}

bool HTextStyler::BreakBeforeWord(int at, uint16_t code) {
  if (code == ' ') {
    inWord = 0;
    const int advance = RenderGlyph(code, printAlphabetic != 0);
    if (penX > 0 && penX + advance > lineWidth) {
      NextLine();
      return true;
    }
    return false;
  }
  const bool word = IsWordCode(code);
  if (word && !inWord && penX > 0) {
    const int width = MeasureWord(at);
    if (width <= lineWidth && penX + width > lineWidth) NextLine();
  }
  inWord = word && code != '-';
  return false;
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
  if (readIndex < 0 || readIndex >= kStylerTextCapacity) {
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
  const int at = readIndex;
  readIndex = int16_t(readIndex + n);
  if (code == 0x7E) {  // "~": a line break
    NextLine();
    inWord = 0;
    return;
  }
  if (printWords && BreakBeforeWord(at, code)) return;
  const bool proportional = printAlphabetic && IsProportionalCode(code);
  const int advance = RenderGlyph(code, proportional);
  const int limit = IsHyphenChar(code) ? surface.width : lineWidth;
  if (advance <= limit && penX + advance > limit) NextLine();
  int16_t& count = glyphCount[currentPage];
  if (count < kGlyphsPerPage) {
    glyphProportional[currentPage][count] = proportional;
    glyphs[currentPage][count++] = HGlyphRecord{bodyColour, edgeColour, fontKindUsed, fontSizeMade, penX, penY, code};
  } else if (!printTranslated && !pageTranslated) {
    ExplainPageFull(*this);
    RaiseException(kMsgStylerCharLimit, kGlyphsPerPage);
  }
  // A translated page past the limit goes on: the glyph is drawn but not recorded, so the
  // history (and a save) holds the page's first 128 glyphs.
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
    const int advance = RenderGlyph(r.code, glyphProportional[page][k] != 0);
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
