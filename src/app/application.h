// HApplication: the root of ownership, created once on the heap by the entry point and
// published through `theApp` from the end of its construction until its destruction. Holds
// every long-lived object of the engine (the script machine HSystem with its scene, the
// input state, the back buffer, the pack manager, ...) and drives the life of the process:
// Init (the start-up sequence), Run (the main loop), ReleasePlatform (the first step of
// tear-down). Members are constructed in the order declared and destroyed in reverse.
//
// Platform objects (the window, the message boxes, the clock) belong to the entry point,
// which creates them before the application and destroys them after it; the application
// only points at them.
#pragma once

#include <string>

#include <cstdint>

#include "app/character_table.h"
#include "app/config_dialogs.h"
#include "app/input.h"
#include "app/input_replay.h"
#include "app/movie.h"
#include "app/window_shell.h"
#include "app/options.h"
#include "audio/sound_device.h"
#include "gfx/graph.h"
#include "res/hstring.h"
#include "res/pack.h"
#include "save/save_slots.h"
#include "script/system.h"
#include "stream/message_log.h"
#include "stream/message_stream.h"
#include "text/glyph_surface.h"
#include "text/text_styler.h"

struct Window;
struct Dialogs;
struct Clock;
struct SingleInstance;
struct VirtualClock;
struct GlyphRasterizer;
struct SpeechControl;
struct InputSource;

struct HApplication {
  // --- platform: window, single-instance object, boxes, clock (not owned) ---
  SingleInstance* singleInstance = nullptr;
  Window* window = nullptr;
  Dialogs* dialogs = nullptr;
  Clock* clock = nullptr;
  VirtualClock* virtualClock = nullptr;  // the clock of a --step run, advanced after each tick
  GlyphRasterizer* glyphRasterizer = nullptr;  // the message faces (null: glyphs without pixels)
  SpeechControl* speech = nullptr;  // self-voicing, toggled by its key (null: not built in)
  InputSource* inputSource = nullptr;  // a gamepad, polled with the window's events (null: none)

  // --- window geometry and presentation ---
  int32_t clientWidth = 640;
  int32_t clientHeight = 480;
  bool fullScreen = false;
  bool startFullScreen = false;

  // --- run state ---
  bool running = false;       // ticks run
  bool moviePlaying = false;
  bool quitLoop = false;      // the window has gone: leave the main loop (normal end)

  HInput input;
  // The main window's core half: menu model, autopilot, closing, commands (window_shell.h).
  HMainWindow mainWindow;
  HInputReplay replay;        // --input
  HSystem system;
  HGraph backBuffer;
  HPackManager packs;
  HMovie movie;
  HSoundDevice sound{packs, system};  // the mixer, 32 channels, 5 audio streams
  // What lip animations ask: whether the voice on audio stream slot 0-3 is still playing.
  struct VoiceState : HVoiceState {
    const HSoundDevice& sound;
    explicit VoiceState(const HSoundDevice& s) : sound(s) {}
    bool IsSlotPlaying(int slot) const override { return sound.IsStreamPlaying(slot); }
  } voiceState{sound};

  HString folder;       // the game folder, "/" separators, no trailing separator
  HString gameTitle;    // cp932, from the script image

  // --- frame timing ---
  int32_t elapsed = 0;        // this tick's time step in milliseconds
  bool frameTimeValid = true; // cleared by a pack read: that tick is not measured

  // --- what the player reads, for listeners outside the game (the stylers report to it, so
  // it is made before them and goes after them); the info log is one listener ---
  HMessageStream messageStream;
  HMessageLog messageLog;

  // --- message text: the shared glyph drawing surface, then the eight stylers (which delete
  // their fonts through it when they go) ---
  HGlyphSurface glyphSurface;
  HTextStyler stylers[kStylerCount];

  HString projectFolder;      // set by SysProjFolder; nothing else reads it

  // --- the speaking characters; the subsystems the settings dialogs preview through ---
  HCharacterTable characters;
  HSettingsHooks settingsHooks;

  // The save folder, the slot texts and the save/load dialog's state (src/save).
  HSaveSlots saveSlots;

  // --- the command line (deterministic runs) ---
  HOptions options;
  int64_t ticksRun = 0;
  // The game translation in use (src/translation): how it was chosen, for the library and
  // --help; empty file: none.
  std::string translationFile;
  std::string translationReason;

  HApplication();
  HApplication(const HApplication&) = delete;
  HApplication& operator=(const HApplication&) = delete;
  ~HApplication();

  // The start-up sequence; false when another copy runs and this one should end quietly.
  bool Init();
  // The main loop; returns when the game ends normally (the system save is then written).
  void Run();
  // One pass of the main loop while a movie plays (no tick runs).
  void StepMovie();
  // One pass of the main loop while the game is inactive: waits for the window's events.
  void WaitWhileInactive();
  // The first step of tear-down: devices, the window, the single-instance object.
  void ReleasePlatform();

  // Menu operations other subsystems call (the save/load menu, the character settings).
  void EnableMenuCommand(int32_t id, bool enable) { mainWindow.menu.EnableMenuCommand(id, enable); }
  bool IsMenuCommandEnabled(int32_t id) const { return mainWindow.menu.IsMenuCommandEnabled(id); }
  void SetMenuCommandText(int32_t id, const char* text) { mainWindow.menu.SetMenuCommandText(id, text); }
  void AddCharacterMenuItem() { mainWindow.menu.AddCharacterMenuItem(); }
  bool ConfirmExit() { return mainWindow.ConfirmExit(); }
  void CloseWindowNow() { mainWindow.CloseWindowNow(); }

  // The time step of the tick that has just run: --step's value, or the clock's measure.
  int32_t MeasureStep(uint32_t tickStart);
  uint32_t Now();

 private:
  void ChooseFolder();
  void LoadInputReplay();
  // The game translation: chosen, read and applied to the loaded image before the first tick.
  void UseTranslation();
  // Everything the loop does after one tick: counting, --ticks, --shot.
  bool AfterTick();
};

extern HApplication* theApp;
