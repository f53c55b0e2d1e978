// HSystem: the script machine, embedded in HApplication. Owns the script image and its
// links, the variables and the 2048 flags, the text and array pools, the eight threads and
// sixteen timers, the system export list, the scene (gfx/scene.h) and the save-system state
// that the tick consults. Declares the 130 system-function handlers from
// system_functions.def (each `void Name(HValue* args)`, defined by the subsystem that owns
// its family) and the tick
// hooks other subsystems define (SampleInput, AdvanceSound, AdvanceMotions, RenderFrame).
//
// Start-up: Init registers the functions, finds, reads and links the image in the game
// folder, prepares the scene and the threads and starts thread 0 at the entry point. One
// Tick runs the frame: requests, input, sound, threads 0-7, timers, motions, rendering,
// the time step of the next tick.
#pragma once

#include <cstdint>

#include "gfx/motion.h"
#include "gfx/parts.h"
#include "gfx/scene.h"
#include "gfx/transition.h"
#include "res/heap.h"
#include "res/hstring.h"
#include "script/pool.h"
#include "script/string_overrides.h"
#include "script/thread.h"
#include "script/value.h"

struct HSystem;
struct HGameStaging;
using HSystemHandler = void (HSystem::*)(HValue* args);

// One registered system function. Begins with its name, as the sorted pointer array needs.
struct HSystemExport {
  const char* name;
  int32_t argumentCount;
  HSystemHandler handler;
};

// The registered system functions, sorted by name (byte-wise, case-sensitive); owns them.
struct HSystemExportList {
  HPointerArray list;

  HSystemExportList() = default;
  HSystemExportList(const HSystemExportList&) = delete;
  HSystemExportList& operator=(const HSystemExportList&) = delete;
  ~HSystemExportList() { Clear(); }

  // Raises HException "システムエクスポートリストに同じ名前を登録した" for a second
  // registration of one name.
  void Register(const char* name, int32_t argumentCount, HSystemHandler handler);
  const HSystemExport* Find(const char* name) const;
  int32_t Count() const { return list.count; }
  void Clear();
};

// One export record of the script image: a name (inside the image), its argument count and
// its code address. Kept only for the tools; the engine never looks a name up here.
struct HExportLabel {
  const char* name;
  int32_t argumentCount;
  uint32_t address;
};

// The script image: the file's bytes, kept unchanged. The block holds kImagePadding bytes
// more than the file — a NUL (so a string at the very end is terminated) and then bytes
// that are no instruction (so code running off the end stops at once) — which lets the
// interpreter read an opcode's operands without a bounds test per byte.
struct HScriptImage {
  static constexpr int32_t kImagePadding = 16;
  HByteBuffer buffer;
  uint32_t size = 0;  // the file's length
  // The interpreter's copy, where it fetches opcodes: the same bytes, with recognised
  // sequences marked by internal opcodes (script/fusion.h).
  HByteBuffer ops;

  const uint8_t* Bytes() const { return buffer.data; }
  const uint8_t* Ops() const { return ops.data; }
  // Takes the file's bytes and adds the padding.
  void Assign(const uint8_t* bytes, uint32_t count);
  void Clear();
};

inline constexpr int kFlagCount = 2048;
inline constexpr int kConfigSlotCount = 17;
inline constexpr int kQuickSlotCount = 4;
inline constexpr int kReadTextBytes = 4194304 / 8;

struct HSystem {
  // --- save system state (the requests are consulted by the tick) ---
  HByteBuffer saveBuffer;
  HHeapBlock quickSlots[kQuickSlotCount];
  HHeapBlock titleSnapshot;
  HString saveCaption;
  HString saveComment;
  int32_t saveRequest = 0;
  int32_t loadRequest = 0;
  int32_t quickSlotIndex = 0;
  bool quickSlotValid[kQuickSlotCount] = {};
  bool titleSnapshotValid = false;
  bool motionSkipOnce = false;

  // --- the read-text bitmap: one bit per script image byte offset of a printed string ---
  uint8_t readText[kReadTextBytes] = {};

  // --- the scene: graphs, parts, primitives, motions, colours, 3D view, dissolve layers ---
  HScene scene;
  HMotionTables motions;          // alpha, animation, move, rotation, depth, lip, 3D view
  HParts parts[kPartsCount];
  HPartsMotions partsMotions;
  HTransitions transitions;       // the dissolve layer and the restore fade

  // --- the script machine ---
  HScriptImage image;
  // Replacements of string constants (a translation at run time); empty without one.
  HStringOverrides stringOverrides;
  HValue* variables = nullptr;  // gameVariableCount + systemVariableCount values
  HThread threads[kThreadCount];
  uint8_t flags[kFlagCount / 8] = {};
  HTextPool texts;
  HArrayPool arrays;
  HTimer timers[kTimerCount];
  int32_t gameVariableCount = 0;
  int32_t systemVariableCount = 0;
  int32_t currentThread = 0;
  // The offset of the CallSystem whose handler runs now, -1 between calls. A fatal error leaves
  // it standing, so the entry can name the call's source line (script/line_table.h).
  int32_t systemCallAt = -1;
  // The thread the interpreter runs now, -1 outside a run (left standing by a fatal error too).
  int32_t runningThread = -1;
  uint32_t entryPoint = 0;
  HSystemExportList exports;
  HPointerArray imports;       // const HSystemExport*, in the image's import order
  HPointerArray exportLabels;  // HExportLabel*, sorted by name; owned
  bool configurationSet = false;
  int32_t configDefaults[kConfigSlotCount] = {};
  bool quitRequested = false;

  HSystem() = default;
  HSystem(const HSystem&) = delete;
  HSystem& operator=(const HSystem&) = delete;
  ~HSystem();

  // --- start-up ---
  // The script machine's start-up: the image is found in the game folder (theApp->folder).
  void Init();
  // The same start-up with the image given as bytes (tests, fuzzing, tools).
  void InitWithImage(const uint8_t* bytes, uint32_t size);
  void RegisterSystemFunctions();
  // Finds the first "*.bch" of the game folder (any case, sorted), reads and links it.
  void LoadScriptImage();
  // Parses and links the image now in `image`; sets the client size and the game title.
  void LinkScriptImage();

  // --- the frame ---
  void Tick();
  // Tick hooks of other subsystems (empty until their subsystem is built).
  void SampleInput();
  void AdvanceSound(int step);
  void AdvanceMotions(int step);
  void RenderFrame(int step);
  // Draw and present one frame: the tree, the dissolve step with motionElapsed, the restore
  // fade step with fadeElapsed (RenderFrame is Render(step, 0); the restore of a saved game
  // renders with Render(0, its fade step)).
  void Render(int motionElapsed, int fadeElapsed);
  void LayTransitions(int motionElapsed, int fadeElapsed);
  void HandleSaveRequest();
  void HandleLoadRequest();
  // True while a screen transition is in progress (DissolveWait waits for its end).
  bool DissolveInProgress();
  // Start-up hooks of other subsystems.
  void InitScene();
  void InitLayers();
  void ReadSystemSave();
  // Shut-down hook: the system save file, written when the main loop ends normally.
  void WriteSystemSave();

  // --- the game save image (src/save) ---
  // Builds the image of the current state in saveBuffer.
  void SerializeGame();
  // Replaces the current state by the image in saveBuffer once all of it has been checked;
  // false (a message box says why, nothing has changed) when it is refused.
  bool RestoreGame();
  void CheckGameImage(HByteBuffer& in, HGameStaging& staging);
  void ApplyGameImage(HGameStaging& staging);
  // The restore fade out (true) or in, run to its end.
  void RunRestoreFade(bool out);

  // --- values (on behalf of thread currentThread) ---
  void Copy(const HValue& v) { CopyFor(threads[currentThread], v); }
  void Release(HValue& v) { ReleaseFor(threads[currentThread], v); }
  HValue NewText(const char* characters);
  HValue NewArray();
  // The characters of a String or Text value; null for any other value. A String constant
  // with a replacement in stringOverrides reads as the replacement.
  const char* AsString(const HValue& v) const;
  // True for a String constant that has a replacement, and for a Text built from one (or
  // restored from a save while a translation is in use).
  bool IsTranslated(const HValue& v) const;
  static bool IsIntIn(const HValue& v, int32_t lo, int32_t hi) {
    return v.type == HValueType::Int && v.i >= lo && v.i <= hi;
  }
  int32_t GetSystemVariable(int k) const;
  void SetSystemVariable(int k, int32_t v);
  bool GetFlag(int n) const { return (flags[n >> 3] >> (n & 7)) & 1; }
  void SetFlag(int n, bool on);

  // The counting primitives, for an explicit thread.
  void CopyFor(HThread& t, const HValue& v);
  void ReleaseFor(HThread& t, HValue& v);
  // Release of a value already gone from its place (the interpreter's slow path).
  void ReleaseCopy(HThread& t, HValue v) { ReleaseFor(t, v); }
  void AddTextRef(int slot, int delta);
  void AddArrayRef(int slot, int delta);
  int AllocateText();
  int AllocateArray();

  // --- operators: consume left and right, leave the result in left ---
  void OpAdd(HThread& t, HValue& l, HValue& r);
  void OpSub(HThread& t, HValue& l, HValue& r);
  void OpMul(HThread& t, HValue& l, HValue& r);
  void OpDiv(HThread& t, HValue& l, HValue& r);
  void OpMod(HThread& t, HValue& l, HValue& r);
  void OpBitTest(HThread& t, HValue& l, HValue& r);
  void OpAnd(HThread& t, HValue& l, HValue& r);
  void OpOr(HThread& t, HValue& l, HValue& r);
  void OpNegate(HThread& t, HValue& v);
  // The three comparison tables: 0 or 1; the Text/Array operands are released.
  int CompareEqual(HThread& t, HValue& l, HValue& r);
  int CompareGreater(HThread& t, HValue& l, HValue& r);
  int CompareLess(HThread& t, HValue& l, HValue& r);

  // --- threads ---
  void InitThread(HThread& t);
  void ResetThread(HThread& t);
  // False (nothing done) when `label` does not hold a frame entry inside the image.
  bool StartThread(HThread& t, uint32_t label);
  // `budget` > 0 (fuzzing, tests) also ends the thread's turn after that many instructions.
  void RunThread(int number, int64_t budget = 0);
  void AdvanceTimers(int32_t step);
  // The interpreter: runs thread t until it yields. With `budget` > 0 it also stops after
  // that many instructions (fuzzing, tests) and returns how many it executed (else 0).
  int64_t Execute(HThread& t, int64_t budget = 0);
  void CallSystemFunction(HThread& t, int32_t importNumber);
  bool IsEnterAt(uint32_t label) const;

  // --- saved forms (the game-save and system-save code orders them) ---
  void SaveGameVariables(HByteBuffer& out) const;
  void RestoreGameVariables(HByteBuffer& in);
  void SaveSystemVariables(HByteBuffer& out) const;
  void RestoreSystemVariables(HByteBuffer& in);
  void SaveFlags(HByteBuffer& out) const;
  void RestoreFlags(HByteBuffer& in);
  void SaveThreads(HByteBuffer& out) const;
  void RestoreThreads(HByteBuffer& in);
  void SaveTimers(HByteBuffer& out) const;
  void RestoreTimers(HByteBuffer& in);

  // --- the 130 system functions ---
#define TPX_SYSFUNC(Name, argc) void Name(HValue* args);
#include "script/system_functions.def"
#undef TPX_SYSFUNC

 private:
  template <bool kCounting>
  int64_t Interpret(HThread& t, int64_t budget);
  // The array a value designates, or null (not an Array, or a slot not in use).
  HArray* ArrayOf(const HValue& v);
  void IndexInto(HThread& t, const HValue& container, HValue& key);
  void StoreElement(HThread& t, HValue& container, HValue& key, HValue& value);
  void ResetMachine();
  void FinishInit();
  void ClearExportLabels();
  void FreeArraySlot(int slot);
  void FreeTextSlot(int slot);
  HThread& Current() { return threads[currentThread]; }
};
