// HSystem::SerializeGame and HSystem::RestoreGame: the game save image, its two-phase
// restore and the checks that refuse a damaged, truncated or foreign image before anything
// is replaced.
#include "save/save_game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "app/application.h"
#include "audio/sound_device.h"
#include "gfx/motion.h"
#include "gfx/parts.h"
#include "gfx/transition.h"
#include "platform/dialogs.h"
#include "res/exception.h"
#include "res/heap.h"
#include "res/messages.h"
#include "save/save_messages.h"
#include "save/save_slots.h"
#include "text/text_styler.h"

namespace {

HSaveDate LocalDate() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  if (std::tm* local = std::localtime(&now)) t = *local;
  return HSaveDate{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min};
}

HSaveDateSource dateSource = nullptr;

// The first `width` bytes of the text, zero-filled: a text of `width` bytes or more has no
// terminator in the field, and it is cut at a byte count, also inside a two-byte character.
void WriteField(HByteBuffer& out, const HString& text, int width) {
  char field[kSaveCaptionField] = {};
  const int n = std::min(text.Length(), width);
  std::memcpy(field, text.Text(), size_t(n));
  out.Write(field, width);
}

void WriteDate(HByteBuffer& out) {
  const HSaveDate d = dateSource ? dateSource() : LocalDate();
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
  char field[kSaveDateField] = {};
  std::memcpy(field, text, std::min(std::strlen(text), sizeof field));
  out.Write(field, kSaveDateField);
}

[[noreturn]] void Refuse(const char* reason) { RaiseException("%s", reason); }

// Exchanges two graphs whole: surface memory, pixman image, name and every field. The
// image lies over the memory that moves with it, so nothing points back into the object.
void SwapGraph(HGraph& a, HGraph& b) {
  using std::swap;
  swap(a.image, b.image);
  swap(a.colorMatrix, b.colorMatrix);
  swap(a.tintRed, b.tintRed);
  swap(a.tintGreen, b.tintGreen);
  swap(a.tintBlue, b.tintBlue);
  swap(a.allocated, b.allocated);
  swap(a.hasAlpha, b.hasAlpha);
  swap(a.fromFile, b.fromFile);
  swap(a.pixels, b.pixels);
  swap(a.name, b.name);
  swap(a.width, b.width);
  swap(a.height, b.height);
  swap(a.offsetX, b.offsetX);
  swap(a.offsetY, b.offsetY);
  swap(a.originX, b.originX);
  swap(a.originY, b.originY);
  swap(a.clipLeft, b.clipLeft);
  swap(a.clipTop, b.clipTop);
  swap(a.clipRight, b.clipRight);
  swap(a.clipBottom, b.clipBottom);
  swap(a.format, b.format);
}

// Exchanges two parts objects whole: frames, name, header, target and tint.
void SwapParts(HParts& a, HParts& b) {
  using std::swap;
  swap(a.graph, b.graph);
  swap(a.current, b.current);
  swap(a.frameData, b.frameData);
  swap(a.name, b.name);
  swap(a.header, b.header);
  swap(a.tintRed, b.tintRed);
  swap(a.tintGreen, b.tintGreen);
  swap(a.tintBlue, b.tintBlue);
}

// The pixels the blank graph records of the graph table ahead of `in`'s cursor would
// allocate, read without moving the cursor; the records' own reader checks the rest.
int64_t BlankGraphPixels(const HByteBuffer& in) {
  const uint8_t* p = in.data + in.position;
  const uint8_t* end = in.data + in.size;
  auto i16 = [](const uint8_t* q) { return static_cast<int16_t>(q[0] | (q[1] << 8)); };
  int64_t total = 0;
  for (int g = 0; g < HScene::kGraphCount && p < end; ++g) {
    if (*p++ == 0) continue;  // not allocated
    if (p >= end) break;
    if (*p++ != 0) {  // from a picture: name, three tints
      if (end - p < 2) break;
      const int16_t length = i16(p);
      p += 2;
      if (length < 0 || end - p < int64_t(length) + 3) break;
      p += length + 3;
    } else {  // blank: width, height
      if (end - p < 4) break;
      const int16_t w = i16(p), h = i16(p + 2);
      p += 4;
      if (w > 0 && h > 0) total += int64_t(w) * h;
    }
  }
  return total;
}

}  // namespace

void SetSaveDateSource(HSaveDateSource source) { dateSource = source; }

// The scratch copies a restore reads every section into before anything live is touched.
struct HGameStaging {
  std::unique_ptr<HValue[]> variables;
  HString caption;
  HString comment;
  HThread threads[kThreadCount];
  HTextPool texts;
  HArrayPool arrays;
  HTimer timers[kTimerCount];
  // Colours, graphs and prims are read into a scene of their own. A graph whose record says
  // "not allocated" stays empty here and the live graph is kept.
  HScene scene;
  bool graphRecorded[HScene::kGraphCount] = {};
  // The parts records, and the objects they name loaded here (frames read and tinted).
  HSavedParts savedParts;
  HParts parts[kPartsCount];
  HPartsMotions partsMotions;
  HAlphaMotions alpha;
  HAnimMotions anim;
  HMoveMotions move;
  HDepthMotions depth;
  HLipAnims lips;
  HSavedView view;
  HTextStylersSaved stylers;
  HSoundSaved sound;
  HInput input;
  int64_t blankPixels = 0;
};

void HSystem::SerializeGame() {
  HByteBuffer& out = saveBuffer;
  out.position = 0;
  WriteField(out, saveCaption, kSaveCaptionField);
  WriteField(out, saveComment, kSaveCommentField);
  WriteDate(out);
  SaveGameVariables(out);
  // 1, 2: the caption and comment, whole.
  out.WriteString(saveCaption);
  out.WriteString(saveComment);
  // 3-7: threads, texts, arrays, timers, colours.
  SaveThreads(out);
  texts.Save(out);
  arrays.Save(out);
  SaveTimers(out);
  scene.SaveColors(out);
  // 8, 9: graphs, parts objects.
  scene.SaveGraphs(out);
  HSavedParts::Save(out, parts);
  // 10: prims.
  scene.SavePrims(out);
  // 11-17: parts motions; alpha, animation, move and depth motions; lip motions; the 3D view
  // motion with the view. Rotation motions are not part of a save.
  partsMotions.Save(out);
  motions.alpha.Save(out);
  motions.anim.Save(out);
  motions.move.Save(out);
  motions.depth.Save(out);
  motions.lips.Save(out);
  HSavedView::Save(out, motions.view, scene.view);
  // 18: the eight text stylers.
  SaveTextStylers(theApp->stylers, out);
  // 19: sound, the 32 channels and streams 0-3.
  theApp->sound.Save(out);
  // 20: the Ctrl mask.
  theApp->input.Save(out);
  // 21: the end marker.
  out.WriteString(HString(kSaveEndMarker));
  out.Resize(out.position);
}

// Phase one: every section read and checked into `st`; raises HException on the first
// fault. Nothing live changes here (pictures named by the graph records are loaded into
// the staging scene).
void HSystem::CheckGameImage(HByteBuffer& in, HGameStaging& st) {
  HApplication& app = *theApp;
  in.position = 0;
  if (in.size < kSaveHeaderSize || (int64_t(in.size) - kSaveHeaderSize) / 8 < gameVariableCount)
    Refuse(kMsgDataTruncated);
  in.position = kSaveHeaderSize;
  st.variables = std::make_unique<HValue[]>(size_t(std::max(gameVariableCount, 1)));
  for (int32_t i = 0; i < gameVariableCount; ++i) {
    st.variables[i] = HValue::FromBytes(in.Take(8));
    if (!IsValidSavedValue(st.variables[i], image.size)) Refuse(kMsgDataTruncated);
  }
  in.ReadString(st.caption);
  in.ReadString(st.comment);
  if ((int64_t(in.size) - in.position) / HThread::kSavedSize < kThreadCount) Refuse(kMsgDataTruncated);
  for (HThread& t : st.threads) t.Restore(in, image.size);
  st.texts.Restore(in);
  st.arrays.Restore(in, image.size);
  for (HTimer& t : st.timers) t.Restore(in);
  st.scene.RestoreColors(in);
  // Blank graphs are bounded before any of them is allocated.
  st.blankPixels = BlankGraphPixels(in);
  const int64_t blankLimit = kBlankSurfaceScreens * int64_t(app.clientWidth) * app.clientHeight;
  if (st.blankPixels > blankLimit) Refuse(kSaveSurfacesTooLarge);
  for (int g = 0; g < HScene::kGraphCount; ++g) {
    st.scene.graphs[g].RestoreGraph(in, app.packs);
    st.graphRecorded[g] = st.scene.graphs[g].allocated;
  }
  st.savedParts.Restore(in);
  // The frames are read now, into scratch objects, so a missing or damaged parts file refuses
  // the save; the frames written into scratch graphs here are written again into the live
  // ones when the image is applied.
  st.savedParts.Apply(st.parts, app.packs, st.scene.graphs);
  st.scene.RestorePrims(in);
  st.partsMotions.Restore(in);
  st.alpha.Restore(in);
  st.anim.Restore(in);
  st.move.Restore(in);
  st.depth.Restore(in);
  st.lips.Restore(in);
  st.view.Restore(in);
  ReadTextStylers(in, st.stylers);
  // The stylers' surfaces are blank surfaces too, made when the image is applied.
  for (const HTextStylerSaved& styler : st.stylers.stylers)
    if (styler.created && styler.surfaceWidth > 0 && styler.surfaceHeight > 0)
      st.blankPixels += int64_t(styler.surfaceWidth) * styler.surfaceHeight;
  if (st.blankPixels > blankLimit) Refuse(kSaveSurfacesTooLarge);
  HSoundDevice::ReadSaved(in, st.sound);
  // Every sound the section names must be there: the restore loads and replays them.
  for (const HSoundRecord* list : {st.sound.channels, st.sound.streams}) {
    const int count = list == st.sound.channels ? kSoundChannelCount : kSavedStreamCount;
    for (int i = 0; i < count; ++i)
      if (list[i].loadState != 0 && !app.packs.Lookup(list[i].name.Text()))
        RaiseFileException(kMsgResourceOpenFailed, list[i].name.Text());
  }
  st.input.Restore(in);
  HString end;
  in.ReadString(end);
  if (std::strcmp(end.Text(), kSaveEndMarker) != 0 || in.position != in.size)
    Refuse(kSaveEndMissing);
}

// Phase two: the checked copies replace the live state; what was live moves into the
// staging copies and is freed with them. Nothing here reads saved data or fails on it: the
// only allocations are the stylers' surfaces (bounded by the checks) and the sounds, whose
// files the checks found.
void HSystem::ApplyGameImage(HGameStaging& st) {
  HApplication& app = *theApp;
  for (int32_t i = 0; i < gameVariableCount; ++i) variables[i] = st.variables[i];
  std::swap(saveCaption, st.caption);
  std::swap(saveComment, st.comment);
  for (int n = 0; n < kThreadCount; ++n) {
    HThread& t = threads[n];
    const uint32_t resets = t.resetCount, starts = t.startCount;
    t = st.threads[n];
    t.owner = this;
    t.code = image.Bytes();
    t.resetCount = resets + 1;  // the thread that was running is gone
    t.startCount = starts + 1;
  }
  texts.Swap(st.texts);
  arrays.Swap(st.arrays);
  std::copy(std::begin(st.timers), std::end(st.timers), std::begin(timers));
  std::memcpy(scene.colors, st.scene.colors, sizeof scene.colors);
  for (int g = 0; g < HScene::kGraphCount; ++g)
    if (st.graphRecorded[g]) SwapGraph(scene.graphs[g], st.scene.graphs[g]);
  // Parts after graphs: a present object writes its current frame into its reloaded target.
  for (int i = 0; i < kPartsCount; ++i) {
    if (!st.savedParts.entries[i].present) {
      parts[i].ReleaseFrames();
      continue;
    }
    SwapParts(parts[i], st.parts[i]);
    parts[i].SelectFrame(parts[i].current, scene.graphs);
  }
  std::memcpy(scene.prims, st.scene.prims, sizeof scene.prims);
  partsMotions = st.partsMotions;
  motions.alpha = st.alpha;
  motions.anim = st.anim;
  motions.move = st.move;
  motions.depth = st.depth;
  motions.lips = st.lips;
  st.view.Apply(motions.view, scene.view);
  ApplyTextStylers(app.stylers, st.stylers);
  app.input.ctrlEnabled = st.input.ctrlEnabled;
  // Last, the sounds are loaded and replayed. Their files were found by the checks; data that
  // cannot be played (damaged since) leaves that sound silent, says so, and the game goes on.
  try {
    app.sound.ApplySaved(st.sound);
  } catch (HException* e) {
    if (app.dialogs) app.dialogs->ShowError(e->message, app.gameTitle.Text());
    delete e;
  }
}

bool HSystem::RestoreGame() {
  HApplication& app = *theApp;
  std::unique_ptr<HGameStaging> staging;
  char reason[128] = {};
  try {
    staging = std::make_unique<HGameStaging>();
    CheckGameImage(saveBuffer, *staging);
  } catch (HException* e) {
    std::snprintf(reason, sizeof reason, "%s", e->message);
    delete e;
  } catch (const std::bad_alloc&) {
    std::snprintf(reason, sizeof reason, "%s", kMsgOutOfMemory);
  }
  saveBuffer.position = 0;
  if (reason[0]) {
    std::string text = kRestoreRefused;
    text += "\n";
    text += reason;
    if (app.dialogs) app.dialogs->ShowError(text.c_str(), app.gameTitle.Text());
    app.input.ClearInput();
    return false;
  }
  // The image is accepted: all sound stops, then the fade hides the restore.
  app.sound.ReleaseForRestore();
  RunRestoreFade(true);
  ApplyGameImage(*staging);
  staging.reset();
  transitions.dissolveState = HTransitions::Idle;
  RunRestoreFade(false);
  return true;
}

// The fade that hides a restore: frames are drawn (no window messages, no ticks) until the
// black layer has covered the screen (out) or gone again (in). Each pass's step is the time
// the previous pass took (0 for the first); holding Ctrl makes it -1, which ends the fade at
// once. A run whose clock stands still (--step 0) still ends it: a later pass counts at least
// one millisecond.
void HSystem::RunRestoreFade(bool out) {
  HApplication& app = *theApp;
  transitions.StartRestoreFade(out);
  int32_t step = 0;
  for (int pass = 0; pass < 100000; ++pass) {
    const uint32_t start = app.Now();
    SampleInput();
    Render(0, app.input.SkipHeld() ? -1 : step);
    const int32_t state = transitions.loadFadeState;
    if (out ? state != HTransitions::FadingOut : state == HTransitions::Idle) break;
    step = std::max<int32_t>(1, app.MeasureStep(start));
  }
}
