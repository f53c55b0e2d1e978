// Printing over time: Print, Advance and the character interval.
#include <cstring>

#include "app/input.h"
#include "script/system.h"
#include "stream/message_stream.h"
#include "text/player_text.h"
#include "text/text_styler.h"

namespace {

// FNV-1a over the text; never 0, which stands for "nothing reported on this page".
uint64_t TextDigest(const char* text) {
  uint64_t h = 14695981039346656037ull;
  for (const char* p = text; *p; ++p) h = (h ^ uint8_t(*p)) * 1099511628211ull;
  return h | 1;
}

// The longest prefix of at most `room` bytes that ends between two characters (a translated
// text cut to the styler's room keeps whole characters).
size_t CharacterBoundary(const char* s, size_t room) {
  size_t i = 0;
  while (i < room && s[i]) {
    const size_t n = uint8_t(s[i]) >= 0x80 ? 2 : 1;
    if (i + n > room) break;
    i += n;
  }
  return i;
}

}  // namespace

int32_t HTextStyler::Interval() const {
  if (speed != -1) return speed;
  return (system_ ? system_->GetSystemVariable(0) : 0) * 14;
}

// A print that replaces one still running releases the thread that waited for the old one
// (it would otherwise wait for an end that never comes).
void HTextStyler::Print(const char* message, int thread, bool translated) {
  if (printing && owner >= 0 && owner < kThreadCount && owner != thread && system_)
    system_->threads[owner].state &= ~HThread::WaitText;
  size_t n = std::strlen(message);
  const size_t room = size_t(translated ? kStylerTextCapacity : kStylerTextBytes) - 1;
  if (n > room) n = translated ? CharacterBoundary(message, room) : room;
  std::memcpy(text, message, n);
  text[n] = 0;
  printTranslated = translated;
  if (translated) pageTranslated = 1;
  ClassifyPrint();
  readIndex = 0;
  printing = 1;
  timeAccumulator = 0;
  ReportBegun();
  const bool ctrl = input_ && (input_->state & (1u << kInputCtrl));
  if (Interval() != 0 && !skipNow && !ctrl && system_ && thread >= 0 && thread < kThreadCount) {
    owner = int8_t(thread);
    HThread& t = system_->threads[thread];
    t.state |= HThread::WaitText;
    t.yieldNow = true;
    inputArmed = 0;
    return;
  }
  while (printing) PutChar();
  inputArmed = 0;
}

void HTextStyler::Advance(int32_t elapsed) {
  if (!printing) return;
  uint32_t mask = 1u << kInputCtrl;
  if (skipKeys & 1) mask |= 1u << kInputLeft | 1u << kInputEnter;
  if (skipKeys & 2) mask |= 1u << kInputRight | 1u << kInputEscape;
  if (!inputArmed) inputArmed = 1;
  else if (input_ && (input_->pressed & mask)) skipNow = 1;
  const int32_t s = skipNow ? 0 : Interval();
  int64_t t = timeAccumulator;
  while (t < elapsed && printing) {
    PutChar();
    t += s;
  }
  t -= elapsed;
  timeAccumulator = int32_t(t < INT32_MIN ? INT32_MIN : t > INT32_MAX ? INT32_MAX : t);
}

// ---- the message stream ----

void HTextStyler::SetStream(HMessageStream* stream, int index) {
  stream_ = stream;
  streamIndex_ = index;
}

bool HTextStyler::Listened() const { return stream_ && !stream_->Empty(); }

// An empty text, or the text already reported on this page (the game drawing it again), is
// no new message.
void HTextStyler::ReportBegun() {
  if (!Listened() || text[0] == 0 || TextDigest(text) == reportedDigest_) return;
  stream_->Begun(streamIndex_, PlayerTextUtf8(text));
}

void HTextStyler::ReportCompleted() {
  if (!Listened() || text[0] == 0) return;
  const uint64_t digest = TextDigest(text);
  if (digest == reportedDigest_) return;
  reportedDigest_ = digest;
  stream_->Completed(streamIndex_, PlayerTextUtf8(text));
}

void HTextStyler::ReportCleared() {
  reportedDigest_ = 0;
  if (Listened()) stream_->Cleared(streamIndex_);
}

void StreamTextStylers(HTextStyler (&stylers)[kStylerCount], HMessageStream* stream) {
  for (int k = 0; k < kStylerCount; ++k) stylers[k].SetStream(stream, k);
}
