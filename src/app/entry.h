// The program entry's engine part, shared by every front end: create the application, run
// start-up and the main loop, catch the HException family (the only place that catches it),
// show the message and tear down. The front end (main.cpp) owns the platform objects.
#pragma once

#include <vector>

#include "app/options.h"

struct Clock;
struct Dialogs;
struct GlyphRasterizer;
struct SingleInstance;
struct VirtualClock;
struct Window;
struct MoviePlayer;
struct AudioDevice;
struct MediaReaderFactory;
struct MessageListener;
struct SpeechControl;
struct InputSource;

struct HPlatform {
  Dialogs* dialogs = nullptr;          // required
  Clock* clock = nullptr;              // required
  VirtualClock* virtualClock = nullptr;  // set when `clock` is the virtual clock of a --step run
  Window* window = nullptr;
  SingleInstance* singleInstance = nullptr;
  MoviePlayer* moviePlayer = nullptr;  // movies play only with one
  GlyphRasterizer* glyphRasterizer = nullptr;  // the message faces
  AudioDevice* audio = nullptr;          // null: the game runs silent
  MediaReaderFactory* media = nullptr;   // null: compressed audio is not played
  // Listeners of the message stream (the text hook, the clipboard, ...), kept by the caller
  // until RunEngine returns.
  std::vector<MessageListener*> messageListeners;
  SpeechControl* speech = nullptr;       // self-voicing (null: built without it)
  InputSource* inputSource = nullptr;    // a gamepad (null: none)
};

// Runs the game; returns the exit status: 0 after a normal end (or a second copy that ends
// quietly), 1 after a fatal error (its message shown first).
int RunEngine(const HOptions& options, const HPlatform& platform);
