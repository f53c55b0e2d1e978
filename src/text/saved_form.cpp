// The stylers' saved form in the game save: written field by field, read back into a scratch
// record and checked whole before any styler changes, then applied.
#include <cstring>
#include <memory>

#include "res/exception.h"
#include "res/heap.h"
#include "res/messages.h"
#include "text/text_styler.h"

namespace {

// The message goes in as an argument to "%s", so a percent sign inside it is printed and never
// taken as a format.
[[noreturn]] void RaiseDamaged() { RaiseException("%s", kMsgDataTruncated); }

// Raises instead of returning a result, so the first bad value ends the whole read; the buffer's
// read position is not put back.
void Check(bool ok) {
  if (!ok) RaiseDamaged();
}

// Both ends are included, and the narrower saved integers widen to int without changing value.
bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Ten bytes per glyph, with no struct padding. ReadRecord takes the fields in this same order and
// widths, so the two must change together.
void WriteRecord(HByteBuffer& out, const HGlyphRecord& r) {
  out.WriteValue<uint8_t>(r.bodyColour);
  out.WriteValue<uint8_t>(r.edgeColour);
  out.WriteValue<int8_t>(r.fontSize);
  out.WriteValue<int8_t>(r.fontKind);
  out.WriteValue<int16_t>(r.x);
  out.WriteValue<int16_t>(r.y);
  out.WriteValue<uint16_t>(r.code);
}

// A record this engine could have written: a size TextSize allows, a kind TextFont allows.
HGlyphRecord ReadRecord(HByteBuffer& in) {
  HGlyphRecord r;
  r.bodyColour = in.ReadValue<uint8_t>();
  r.edgeColour = in.ReadValue<uint8_t>();
  r.fontSize = in.ReadValue<int8_t>();
  r.fontKind = in.ReadValue<int8_t>();
  r.x = in.ReadValue<int16_t>();
  r.y = in.ReadValue<int16_t>();
  r.code = in.ReadValue<uint16_t>();
  // Sizes 8 and 64 pass, 7 and 65 raise. Colours, position and character code are accepted with
  // any value.
  Check(In(r.fontSize, 8, 64) && In(r.fontKind, -1, 1));
  return r;
}

// The count comes first because the reader needs it to know how many records follow: a page of 3
// glyphs takes 2 + 4 + 4 + 3 × 10 = 40 bytes.
void WritePage(HByteBuffer& out, const HTextStyler& s, int page) {
  out.WriteValue<int16_t>(s.glyphCount[page]);
  out.WriteValue<int32_t>(s.pageData[page][0]);
  out.WriteValue<int32_t>(s.pageData[page][1]);
  for (int k = 0; k < s.glyphCount[page]; ++k) WriteRecord(out, s.glyphs[page][k]);
}

void ReadPage(HByteBuffer& in, HTextStylerSaved& s, int page) {
  const int16_t count = in.ReadValue<int16_t>();
  // Must come before the loop: the count is the only bound on the writes into the page's fixed
  // glyph array. Zero is a valid, empty page.
  Check(In(count, 0, kGlyphsPerPage));
  s.glyphCount[page] = count;
  s.pageData[page][0] = in.ReadValue<int32_t>();
  s.pageData[page][1] = in.ReadValue<int32_t>();
  for (int k = 0; k < count; ++k) s.glyphs[page][k] = ReadRecord(in);
}

}  // namespace

// The surface is written in the graph's own saved form: allocated, not from a file, its size.
void HTextStyler::Save(HByteBuffer& out) const {
  out.WriteValue<uint8_t>(created);
  if (!created) return;
  surface.SaveGraph(out);
  // A translated text longer than the saved form's 511 bytes is saved cut there (the read
  // position with it); an original text always fits, and is written as it is.
  char saved[kStylerTextBytes];
  std::memcpy(saved, text, kStylerTextBytes);
  saved[kStylerTextBytes - 1] = 0;
  out.Write(saved, kStylerTextBytes);
  const int16_t length = int16_t(std::strlen(saved));
  out.WriteValue<int16_t>(readIndex > length + 1 ? length : readIndex);
  out.WriteValue<int8_t>(owner);
  out.WriteValue<uint8_t>(printing);
  out.WriteValue<uint8_t>(pitchMode);
  out.WriteValue<int16_t>(charSpacing);
  out.WriteValue<int16_t>(lineSpacing);
  out.WriteValue<uint8_t>(skipKeys);
  out.WriteValue<uint8_t>(bodyColour);
  out.WriteValue<uint8_t>(edgeColour);
  out.WriteValue<uint8_t>(edgeWidth);
  out.WriteValue<uint8_t>(historyBodyColour);
  out.WriteValue<uint8_t>(historyEdgeColour);
  out.WriteValue<int8_t>(fontSize);
  out.WriteValue<int8_t>(fontKind);
  out.WriteValue<int16_t>(lineHeight);
  out.WriteValue<int16_t>(penX);
  out.WriteValue<int16_t>(penY);
  out.WriteValue<int32_t>(speed);
  out.WriteValue<int32_t>(timeAccumulator);
  out.WriteValue<uint8_t>(historyOn);
  out.WriteValue<int8_t>(shownPage);
  out.WriteValue<int8_t>(currentPage);
  out.WriteValue<int8_t>(shownBack);
  out.WriteValue<uint8_t>(pageCount);
  if (historyOn) {
    for (int page = 0; page < kPageCount; ++page) WritePage(out, *this, page);
  } else {
    WritePage(out, *this, currentPage);
  }
}

// Everything is checked against what the engine can produce: a styler surface (allocated,
// not a picture from a file), a NUL inside the text with the read position at or before it,
// and every field within the range its function allows.
void HTextStyler::ReadSavedForm(HByteBuffer& in, HTextStylerSaved& s) {
  // Starting from a fresh record means that pages absent from the save hold nothing left over from
  // an earlier read.
  s = HTextStylerSaved{};
  s.created = in.ReadValue<uint8_t>();
  if (!s.created) return;
  // The && fixes the order of the two reads: allocated first, then the from-a-file mark. If the
  // first fails the second is not read, but Check raises then anyway.
  Check(in.ReadValue<uint8_t>() == 1 && in.ReadValue<uint8_t>() == 0);
  s.surfaceWidth = in.ReadValue<int16_t>();
  s.surfaceHeight = in.ReadValue<int16_t>();
  Check(s.surfaceWidth >= 0 && s.surfaceHeight >= 0);
  in.Read(s.text, kStylerTextBytes);
  // The search is bounded by the buffer, so text without a NUL is found out here; the length may
  // be computed only after the check.
  const void* nul = std::memchr(s.text, 0, kStylerTextBytes);
  Check(nul != nullptr);
  const int length = int(static_cast<const char*>(nul) - s.text);
  s.readIndex = in.ReadValue<int16_t>();
  s.owner = in.ReadValue<int8_t>();
  s.printing = in.ReadValue<uint8_t>();
  s.pitchMode = in.ReadValue<uint8_t>();
  s.charSpacing = in.ReadValue<int16_t>();
  s.lineSpacing = in.ReadValue<int16_t>();
  s.skipKeys = in.ReadValue<uint8_t>();
  s.bodyColour = in.ReadValue<uint8_t>();
  s.edgeColour = in.ReadValue<uint8_t>();
  s.edgeWidth = in.ReadValue<uint8_t>();
  s.historyBodyColour = in.ReadValue<uint8_t>();
  s.historyEdgeColour = in.ReadValue<uint8_t>();
  s.fontSize = in.ReadValue<int8_t>();
  s.fontKind = in.ReadValue<int8_t>();
  s.lineHeight = in.ReadValue<int16_t>();
  s.penX = in.ReadValue<int16_t>();
  s.penY = in.ReadValue<int16_t>();
  s.speed = in.ReadValue<int32_t>();
  s.timeAccumulator = in.ReadValue<int32_t>();
  s.historyOn = in.ReadValue<uint8_t>();
  s.shownPage = in.ReadValue<int8_t>();
  s.currentPage = in.ReadValue<int8_t>();
  s.shownBack = in.ReadValue<int8_t>();
  s.pageCount = in.ReadValue<uint8_t>();
  // These checks must precede the page reads, since currentPage is used as an array index just
  // below. A speed of -1 is legal: Interval then derives the delay from a system variable.
  Check(In(s.readIndex, 0, length + 1) && In(s.owner, -1, 7) && In(s.pitchMode, 0, 2) &&
        In(s.charSpacing, -32, 32) && In(s.lineSpacing, -32, 32) && In(s.skipKeys, 0, 3) && In(s.edgeWidth, 0, 8) &&
        In(s.fontSize, 8, 64) && In(s.fontKind, -1, 1) && In(s.speed, -1, 30000) && In(s.shownPage, 0, 99) &&
        In(s.currentPage, 0, 99) && In(s.shownBack, 0, 99) && In(s.pageCount, 1, 100));
  if (s.historyOn) {
    for (int page = 0; page < kPageCount; ++page) ReadPage(in, s, page);
  } else {
    ReadPage(in, s, s.currentPage);
  }
}

// The fonts are made afresh by the redraw; the fields the saved form does not hold
// (lineWidth, hyphenChars, skipNow, inputArmed) are left as they are, except that lineWidth
// never exceeds the new surface.
void HTextStyler::ApplySavedForm(const HTextStylerSaved& s) {
  if (!s.created) {
    ReleaseSurface();
    return;
  }
  const bool sameSize = surface.allocated && surface.width == s.surfaceWidth && surface.height == s.surfaceHeight;
  if (!sameSize) surface.CreateSurface(s.surfaceWidth, s.surfaceHeight, PixelFormat32bppARGB);
  std::memcpy(text, s.text, kStylerTextBytes);
  readIndex = s.readIndex;
  owner = s.owner;
  printing = s.printing ? 1 : 0;
  pitchMode = s.pitchMode;
  charSpacing = s.charSpacing;
  lineSpacing = s.lineSpacing;
  skipKeys = s.skipKeys;
  edgeWidth = s.edgeWidth;
  historyBodyColour = s.historyBodyColour;
  historyEdgeColour = s.historyEdgeColour;
  lineHeight = s.lineHeight;
  penX = s.penX;
  penY = s.penY;
  speed = s.speed;
  timeAccumulator = s.timeAccumulator;
  historyOn = s.historyOn;
  shownPage = s.shownPage;
  currentPage = s.currentPage;
  shownBack = s.shownBack;
  pageCount = s.pageCount;
  std::memcpy(glyphCount, s.glyphCount, sizeof glyphCount);
  std::memcpy(pageData, s.pageData, sizeof pageData);
  std::memcpy(glyphs, s.glyphs, sizeof glyphs);
  bodyColour = s.bodyColour;
  edgeColour = s.edgeColour;
  fontSize = s.fontSize;
  fontKind = s.fontKind;
  created = 1;
  if (lineWidth > surface.width || lineWidth <= 0) lineWidth = surface.width;
  RestoreTranslatedState();
  ShowPage(shownBack);
}

// What the saved form does not hold of translated text, taken from the game now played:
// while a translation is in use, the restored text and pages count as translated, and the
// letters of a page that holds an alphabetic letter are drawn with the proportional face;
// without one, everything is laid out as originals are.
void HTextStyler::RestoreTranslatedState() {
  const bool on = TranslationOn();
  printTranslated = pageTranslated = on;
  ClassifyPrint();
  std::memset(glyphProportional, 0, sizeof glyphProportional);
  if (!on) return;
  for (int page = 0; page < kPageCount; ++page) {
    bool alphabetic = false;
    for (int k = 0; k < glyphCount[page] && k < kGlyphsPerPage; ++k) alphabetic |= IsLetterCode(glyphs[page][k].code);
    for (int k = 0; alphabetic && k < glyphCount[page] && k < kGlyphsPerPage; ++k)
      glyphProportional[page][k] = IsProportionalCode(glyphs[page][k].code);
  }
}

// If reading raises, the styler is still unchanged and the scratch record is freed by its pointer.
void HTextStyler::Restore(HByteBuffer& in) {
  auto scratch = std::make_unique<HTextStylerSaved>();
  ReadSavedForm(in, *scratch);
  ApplySavedForm(*scratch);
}

// No count or separator is written; the reader relies on the same number of stylers in the same
// order.
void SaveTextStylers(const HTextStyler (&stylers)[kStylerCount], HByteBuffer& out) {
  for (const HTextStyler& s : stylers) s.Save(out);
}

// Fills only the scratch records, so damage found in a later styler leaves the live ones
// untouched.
void ReadTextStylers(HByteBuffer& in, HTextStylersSaved& out) {
  for (HTextStylerSaved& s : out.stylers) HTextStyler::ReadSavedForm(in, s);
}

// Call only after ReadTextStylers has returned normally, as no field is checked again here.
void ApplyTextStylers(HTextStyler (&stylers)[kStylerCount], const HTextStylersSaved& saved) {
  for (int k = 0; k < kStylerCount; ++k) stylers[k].ApplySavedForm(saved.stylers[k]);
}
