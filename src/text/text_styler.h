// HTextStyler: one of the eight message-text stylers (members of HApplication). Owns its text
// surface (the graph a text prim shows), the glyph records of its last 100 pages, the text
// being printed and the layout, font and colour state; lays out and draws one character at a
// time (PutChar) through the shared glyph surface, redraws pages from their records
// (ShowPage), prints over time (Print, Advance: message.cpp) and has a saved form in the game
// save.
//
// A styler reaches what it does not own through the pointers Bind gives it: the shared glyph
// surface, the script machine (colour table, configuration slots, threads) and the input
// state. The configuration slots are read when they are used, never kept.
#pragma once

#include <cstdint>

#include "gfx/graph.h"
#include "platform/glyph_rasterizer.h"
#include "text/glyph_surface.h"

struct HByteBuffer;
struct HInput;
class HMessageStream;
struct HSystem;

inline constexpr int kStylerCount = 8;
inline constexpr int kPageCount = 100;
inline constexpr int kGlyphsPerPage = 128;
inline constexpr int kStylerTextBytes = 512;  // the text, NUL included (as printed and saved)
// Room for a translated text, which may be longer than an original one (only its first 511
// bytes go into a save).
inline constexpr int kStylerTextCapacity = 2048;
inline constexpr int8_t kNoFont = -100;        // fontKindMade etc. before any font is made

// One drawn glyph.
struct HGlyphRecord {
  uint8_t bodyColour;
  uint8_t edgeColour;
  int8_t fontKind;  // the styler's fontKindUsed
  int8_t fontSize;  // fontSizeMade
  int16_t x;
  int16_t y;
  uint16_t code;  // a one-byte character as its byte, a two-byte one as lead × 256 + trail
};

// What the saved form of one styler holds, read and checked before any styler changes
// (ReadSavedForm), then applied (ApplySavedForm).
struct HTextStylerSaved {
  uint8_t created = 0;
  int16_t surfaceWidth = 0;
  int16_t surfaceHeight = 0;
  char text[kStylerTextBytes] = {};
  int16_t readIndex = 0;
  int8_t owner = -1;
  uint8_t printing = 0;
  uint8_t pitchMode = 0;
  int16_t charSpacing = 0;
  int16_t lineSpacing = 0;
  uint8_t skipKeys = 0;
  uint8_t bodyColour = 0;
  uint8_t edgeColour = 0;
  uint8_t edgeWidth = 2;
  uint8_t historyBodyColour = 0;
  uint8_t historyEdgeColour = 0;
  int8_t fontSize = 16;
  int8_t fontKind = 0;
  int16_t lineHeight = 0;
  int16_t penX = 0;
  int16_t penY = 0;
  int32_t speed = 0;
  int32_t timeAccumulator = 0;
  uint8_t historyOn = 0;
  int8_t shownPage = 0;
  int8_t currentPage = 0;
  int8_t shownBack = 0;
  uint8_t pageCount = 1;
  HGlyphRecord glyphs[kPageCount][kGlyphsPerPage];
  int16_t glyphCount[kPageCount] = {};
  int32_t pageData[kPageCount][2] = {};
};

struct HTextStyler {
  uint32_t ramp[kRampSize] = {};
  HGraph surface;
  HGlyphRecord glyphs[kPageCount][kGlyphsPerPage] = {};
  int16_t glyphCount[kPageCount] = {};
  int32_t pageData[kPageCount][2] = {};
  char text[kStylerTextCapacity] = {};
  uint8_t created = 0;
  int8_t owner = -1;
  uint8_t printing = 0;
  uint8_t pitchMode = 0;
  uint8_t skipKeys = 0;
  uint8_t historyOn = 0;
  int8_t shownPage = 0;
  int8_t currentPage = 0;
  int8_t shownBack = 0;
  uint8_t pageCount = 0;
  uint8_t bodyColour = 0;
  uint8_t edgeColour = 0;
  uint8_t edgeWidth = 2;
  uint8_t historyBodyColour = 0;
  uint8_t historyEdgeColour = 0;
  int8_t fontKindMade = kNoFont;
  int8_t fontKindUsed = kNoFont;
  int8_t fontKind = 0;
  int8_t fontSizeMade = kNoFont;
  int8_t fontSize = 0;
  uint8_t skipNow = 0;
  uint8_t inputArmed = 0;
  int16_t readIndex = 0;
  int16_t lineHeight = 0;
  int32_t speed = 0;
  int32_t timeAccumulator = 0;
  GlyphFont* fixedFont = nullptr;
  GlyphFont* proportionalFont = nullptr;
  int16_t charSpacing = 0;
  int16_t lineSpacing = 0;
  int16_t penX = 0;
  int16_t penY = 0;
  int16_t lineWidth = 0;
  uint16_t hyphenChars[8] = {};
  // Translated text (none of this is saved; without a translation all of it stays 0): the
  // current print is a translation (it may pass 511 bytes and the glyph limit), it holds
  // letters of an alphabetic script (drawn with the proportional face), it is written in
  // words between spaces (kept whole at a line's end); the current page holds translated
  // text; the last character laid out was inside a word; which records were drawn with the
  // proportional face.
  uint8_t printTranslated = 0;
  uint8_t printAlphabetic = 0;
  uint8_t printWords = 0;
  uint8_t pageTranslated = 0;
  uint8_t inWord = 0;
  uint8_t glyphProportional[kPageCount][kGlyphsPerPage] = {};

  HTextStyler() = default;
  HTextStyler(const HTextStyler&) = delete;
  HTextStyler& operator=(const HTextStyler&) = delete;
  virtual ~HTextStyler();

  void Bind(HGlyphSurface& glyphSurface, HSystem& system, HInput& input);
  // The stream this styler reports its messages to, as styler number `index` (message.cpp).
  void SetStream(HMessageStream* stream, int index);

  // --- layout and drawing ---
  void Create(int width, int height);
  void NewPage();
  void UpdateRamp();
  // Rasterises the character into the shared cell; returns its advance in pixels.
  // `proportional`: the proportional face whatever the pitch mode (translated alphabetic text).
  int RenderGlyph(uint16_t code, bool proportional = false);
  void PutChar();
  void ShowPage(int n);
  // width: null pointer for "leave lineWidth"; characters: null for "leave hyphenChars".
  void SetHyphenation(const int32_t* width, const char* characters);
  void ReleaseSurface();

  // --- printing over time (message.cpp) ---
  // `thread`: the number of the calling thread. `translated`: the text comes from a game
  // translation (longer texts and pages are allowed, alphabetic text is laid out in words).
  void Print(const char* message, int thread, bool translated = false);
  void Advance(int32_t elapsed);
  // The character interval: speed, or the player's message speed × 14 ms for speed -1.
  int32_t Interval() const;

  // --- saved form ---
  void Save(HByteBuffer& out) const;
  // Reads and checks one styler's saved form into `out` (nothing else changes); raises
  // "データが途中で終わっています" for a truncated or impossible form.
  static void ReadSavedForm(HByteBuffer& in, HTextStylerSaved& out);
  // Replaces this styler's state with `saved` and redraws its surface from the records.
  void ApplySavedForm(const HTextStylerSaved& saved);
  // Both steps for this styler alone.
  void Restore(HByteBuffer& in);

 private:
  void NextLine();
  void MakeFonts(int resolvedKind);
  void DeleteFonts();
  void EndPrint();
  bool IsHyphenChar(uint16_t code) const;
  bool TranslationOn() const;
  void RestoreTranslatedState();
  // The translated-text flags of the print in `text`.
  void ClassifyPrint();
  // Words kept whole: the width of the word that starts at byte `at` of `text`.
  int MeasureWord(int at);
  // Before the character at byte `at` (code `code`) is laid out: the line break that keeps
  // its word whole; true when the character is a space that ends the line (not drawn).
  bool BreakBeforeWord(int at, uint16_t code);
  void CopyCell(int x, int y, int advance, int height);
  // The message stream's reports (message.cpp); each costs one test when nobody listens.
  bool Listened() const;
  void ReportBegun();
  void ReportCompleted();
  void ReportCleared();

  HGlyphSurface* glyphs_ = nullptr;
  HSystem* system_ = nullptr;
  HInput* input_ = nullptr;
  int32_t fontHeight_ = 0;  // the character height the current fonts were made with
  HMessageStream* stream_ = nullptr;
  int streamIndex_ = 0;
  // A digest of the text last reported complete on this page (0: none): the same text printed
  // again onto the page is a redraw, not a new message, and is not reported again.
  uint64_t reportedDigest_ = 0;
};

// Classes of character codes for translated text (extended codes by ExtendedCharacters()):
// a Latin, Greek or Cyrillic letter; drawn with the proportional face in alphabetic text;
// part of a word (no line break inside).
bool IsLetterCode(uint16_t code);
bool IsProportionalCode(uint16_t code);
bool IsWordCode(uint16_t code);

// The eight stylers of the application, bound to its glyph surface, script machine and input,
// their surfaces shown by the text prims of the scene.
void BindTextStylers(HTextStyler (&stylers)[kStylerCount], HGlyphSurface& glyphSurface, HSystem& system, HInput& input);
// Stylers 0 to 7 report to `stream` (null: to nobody).
void StreamTextStylers(HTextStyler (&stylers)[kStylerCount], HMessageStream* stream);
// One tick of printing for stylers 0 to 7 (the start of every frame's rendering).
void AdvanceTextStylers(HTextStyler (&stylers)[kStylerCount], int32_t elapsed);
// Every styler redraws its current page, which makes its fonts again for the player's font
// setting (the display settings call this when the font changes).
void ApplyFonts(HTextStyler (&stylers)[kStylerCount]);

// The game save's section of the eight stylers, styler 0 first.
void SaveTextStylers(const HTextStyler (&stylers)[kStylerCount], HByteBuffer& out);
struct HTextStylersSaved {
  HTextStylerSaved stylers[kStylerCount];
};
// Reads and checks all eight into `out` before anything changes.
void ReadTextStylers(HByteBuffer& in, HTextStylersSaved& out);
void ApplyTextStylers(HTextStyler (&stylers)[kStylerCount], const HTextStylersSaved& saved);
