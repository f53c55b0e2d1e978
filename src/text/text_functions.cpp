// The sixteen Text* system functions. The stylers belong to the application; the read-text
// marks (readText) to the script machine.
#include <cstring>

#include <string>

#include "app/application.h"
#include "platform/file.h"
#include "platform/log.h"
#include "res/exception.h"
#include "res/messages.h"
#include "script/system.h"
#include "text/text_styler.h"

namespace {

// Script-facing setters and queries over the stylers. The functions that take a styler find it
// through args[0] and return without effect when that names none; most then write a setting
// straight into its fields, which the layout code reads when it next draws a glyph or breaks a
// line. The numeric ranges match the checks in ReadSavedForm, so widening one here alone would
// produce saves that are refused on load. TextPrint and TextTest share one bit array of read
// marks, indexed by the String constant's number.
constexpr uint32_t kReadMarkCount = uint32_t(kReadTextBytes) * 8;

// The styler named by an Int 0-7, or null.
HTextStyler* StylerOf(const HValue& v) {
  return HSystem::IsIntIn(v, 0, kStylerCount - 1) ? &theApp->stylers[v.i] : nullptr;
}

}  // namespace

// Sets the read mark of a String constant that has none; true when it was clear.
static bool MarkRead(HSystem& s, const HValue& v) {
  // The bound keeps the byte index inside readText. Constant 10, for example, is byte 1, mask 4.
  if (v.type != HValueType::String || v.u >= kReadMarkCount) return false;
  uint8_t& byte = s.readText[v.u >> 3];
  const uint8_t bit = uint8_t(1u << (v.u & 7));
  if (byte & bit) return false;
  byte |= bit;
  return true;
}

void HSystem::TextBuff(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (!t) return;
  // A size that is negative or not an Int becomes 8, while 0 passes through; Create cuts anything
  // above 32767.
  const int w = args[1].type == HValueType::Int && args[1].i >= 0 ? args[1].i : 8;
  const int h = args[2].type == HValueType::Int && args[2].i >= 0 ? args[2].i : 8;
  t->Create(w, h);
}

void HSystem::TextClear(HValue* args) {
  if (HTextStyler* t = StylerOf(args[0])) t->NewPage();
}

void HSystem::TextColor(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (!t) return;
  if (IsIntIn(args[1], 0, 255)) t->bodyColour = uint8_t(args[1].i);
  if (IsIntIn(args[2], 0, 255)) t->edgeColour = uint8_t(args[2].i);
  // Glyphs are painted from the ramp, not from the two colour fields, so a colour change shows
  // only once the ramp is rebuilt.
  t->UpdateRamp();
}

void HSystem::TextDataGet(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (!t || !IsIntIn(args[1], 0, t->pageCount) || !IsIntIn(args[2], 0, 1)) return;
  // Adding 100 keeps the dividend from going negative: from page 2, five back is 97.
  const int page = (t->currentPage - args[1].i + 100) % 100;
  Current().result = HValue::Int(t->pageData[page][args[2].i]);
}

void HSystem::TextDataSet(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (!t || !IsIntIn(args[1], 0, 1)) return;
  t->pageData[t->currentPage][args[1].i] = args[2].i;
}

void HSystem::TextFont(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  // No font is made here; RenderGlyph notices the changed kind at the next glyph. Kind -1 follows
  // system variable 4.
  if (t && IsIntIn(args[1], -1, 1)) t->fontKind = int8_t(args[1].i);
}

void HSystem::TextHistory(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (!t) return;
  // The colours are stored first, so a page shown by this same call is already drawn in them.
  if (IsIntIn(args[2], 0, 255)) t->historyBodyColour = uint8_t(args[2].i);
  if (IsIntIn(args[3], 0, 255)) t->historyEdgeColour = uint8_t(args[3].i);
  const HValue& page = args[1];
  if (page.type == HValueType::Int) {
    // With history off, or with a page out of range such as -1, an Int asks for the page count
    // instead.
    if (t->historyOn && IsIntIn(page, 0, t->pageCount - 1)) t->ShowPage(page.i);
    else Current().result = HValue::Int(t->pageCount);
  } else if (page.type == HValueType::False) {
    t->historyOn = 0;
    t->pageCount = 1;
  } else {
    t->historyOn = 1;
  }
}

void HSystem::TextHyphenation(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (!t) return;
  const int32_t width = args[1].i;
  const bool hasWidth = args[1].type == HValueType::Int;
  // A null width leaves the line width as it was.
  t->SetHyphenation(hasWidth ? &width : nullptr, AsString(args[2]));
}

void HSystem::TextOutSize(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (t && IsIntIn(args[1], 0, 8)) t->edgeWidth = uint8_t(args[1].i);
}

void HSystem::TextPos(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (!t) return;
  if (args[1].type == HValueType::Int) t->penX = int16_t(args[1].i);
  if (args[2].type == HValueType::Int) t->penY = int16_t(args[2].i);
}

void HSystem::TextPrint(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (!t) return;
  const char* message = AsString(args[1]);
  if (!message) return;
  // A translated text never ends the game: one too long for the styler is cut instead.
  const bool translated = IsTranslated(args[1]);
  // The NUL needs a byte too, so a length equal to the buffer size is already too long.
  if (const size_t bytes = std::strlen(message); !translated && bytes >= size_t(kStylerTextBytes)) {
    SetFailureDetail("TextPrint gave styler " + std::to_string(args[0].i) + " a text of " + std::to_string(bytes) +
                     " bytes; a print holds at most " + std::to_string(kStylerTextBytes - 1) +
                     " (a Japanese character takes two): split it into several prints, with TextClear for a new page: \"" +
                     Cp932ToUtf8Lossy(message, "?") + "\"");
    RaiseException(kMsgStylerTextTooLong, args[0].i, kStylerTextBytes - 1, message);
  }
  t->Print(message, currentThread, translated);
  // The result is set only on the first print of a String constant; otherwise it is left
  // untouched.
  if (MarkRead(*this, args[1])) Current().result = HValue::True();
}

void HSystem::TextSize(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (t && IsIntIn(args[1], 8, 64)) t->fontSize = int8_t(args[1].i);
}

void HSystem::TextSkip(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (!t) return;
  // False requests a single skip, which NewPage clears, and leaves the lasting skipKeys setting
  // alone.
  if (args[1].type == HValueType::False) t->skipNow = 1;
  else if (IsIntIn(args[1], 0, 3)) t->skipKeys = uint8_t(args[1].i);
}

void HSystem::TextSpace(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (!t) return;
  if (IsIntIn(args[1], -32, 32)) t->charSpacing = int16_t(args[1].i);
  if (IsIntIn(args[2], -32, 32)) t->lineSpacing = int16_t(args[2].i);
}

void HSystem::TextSpeed(HValue* args) {
  HTextStyler* t = StylerOf(args[0]);
  if (t && IsIntIn(args[1], -1, 30000)) t->speed = args[1].i;
}

void HSystem::TextTest(HValue* args) {
  // Testing also marks: a second test, or a later TextPrint of the same constant, no longer yields
  // True.
  if (MarkRead(*this, args[0])) Current().result = HValue::True();
}
