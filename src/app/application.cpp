// HApplication: construction, the start-up sequence, the main loop and the tear-down.
#include "app/application.h"

#include "app/screenshot.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "gfx/shot.h"
#include "platform/clock.h"
#include "platform/headless/virtual_clock.h"
#include "platform/input_source.h"
#include "platform/log.h"
#include "platform/movie_player.h"
#include "platform/single_instance.h"
#include "platform/window.h"
#include "res/exception.h"
#include "script/random.h"
#include "script/stop_request.h"
#include "speech/speech_control.h"

HApplication* theApp = nullptr;

HApplication::HApplication() {
  packs.frameTimeValid = &frameTimeValid;
  BindTextStylers(stylers, glyphSurface, system, input);
  StreamTextStylers(stylers, &messageStream);
  // What the settings dialogs preview through.
  settingsHooks.applyFonts = [this] { ApplyFonts(stylers); };
  settingsHooks.refreshVolumes = [this] { sound.RefreshVolumes(); };
  settingsHooks.playSample = [this](const char* sample, int32_t volume) { sound.PlaySampleVoice(sample, volume, 0); };
  system.motions.SetVoiceState(&voiceState);
  theApp = this;
}

HApplication::~HApplication() { ReleasePlatform(); }

uint32_t HApplication::Now() { return clock ? clock->Milliseconds() : 0; }

int32_t HApplication::MeasureStep(uint32_t tickStart) {
  if (options.step >= 0) return options.step;
  return static_cast<int32_t>(Now() - tickStart);
}

// The game folder is chosen by the entry point (options.gameDir, an absolute path); it
// becomes the current directory and the pack manager's folder.
void HApplication::ChooseFolder() {
  std::string dir = options.gameDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  folder.Set(dir.c_str());
  std::error_code ignored;
  std::filesystem::current_path(dir, ignored);
  packs.SetFolder(folder.Text());
}

bool HApplication::Init() {
  LoadInputReplay();  // before the game folder becomes the current directory: the path is the user's
  ChooseFolder();
  saveSlots.ChooseSaveFolder(folder.Text(), options.saveDir);
  // The single-instance claim (windowed runs; headless runs skip it). A kill request from a
  // second process closes the window without asking, as the private close message does.
  if (singleInstance && !singleInstance->Claim(options.gameDir.c_str(), [this] { mainWindow.CloseWindowNow(); })) return false;
  if (LogEnabled(LogLevel::Info)) messageStream.Attach(&messageLog);
  running = true;
  moviePlaying = false;
  movie.virtualTime = options.step >= 0 && !window;
  SeedRandom(Now());
  glyphSurface.Prepare(glyphRasterizer);  // the text drawing surface and the message faces
  system.Init();
  UseTranslation();
  // Then: the back buffer at the client size (graphics), the main window (window backend),
  // the sound device (audio).
  CreateBackBuffer(*this);
  mainWindow.CreateMainWindow();
  sound.StartDevice();
  return true;
}

// After each tick: the tick count, --shot (graphics: the back buffer after tick N has
// rendered), the virtual clock of a --step run, and --ticks. False ends the loop normally.
bool HApplication::AfterTick() {
  ++ticksRun;
  WriteShots(*this);
  if (mainWindow.screenshotRequested) {
    mainWindow.screenshotRequested = false;
    TakeScreenshot(*this);
  }
  ExpireScreenshotNotice(*this);
  sound.AdvanceOutput(sound.tickStep);  // a game-clock (headless) device mixes the tick's step
  if (virtualClock && options.step >= 0) virtualClock->Advance(static_cast<uint32_t>(options.step));
  if (options.ticks >= 0 && ticksRun >= options.ticks) return false;
  return true;
}

void HApplication::Run() {
  // The presentation remembered by the system save, then the window appears. Full screen is
  // applied only where it is available: a save written on a machine with a larger screen
  // must not ask a smaller one for a full screen it cannot give.
  if (startFullScreen && mainWindow.fullScreenAvailable) mainWindow.SetFullScreen(true);
  if (window) window->Show();
  elapsed = 0;
  frameTimeValid = true;
  system.quitRequested = false;
  bool go = options.ticks != 0;
  // A stop request (a signal, a kill request) ends the loop as a confirmed close would.
  while (go && !quitLoop && !StopRequested()) {
    if (window) window->ProcessEvents();
    if (inputSource) inputSource->Poll(mainWindow, mainWindow.Target(), clientWidth, clientHeight, Now());
    // Replayed input for the coming tick arrives as the window's own events would; while the
    // game is inactive no tick comes, so the next replayed events are handed over at once.
    // While a movie plays, the events of the tick that follows it are the ones delivered, so a
    // skip written for that tick reaches the movie.
    replay.DeliverUpTo(running || moviePlaying ? ticksRun + 1 : replay.NextTick(), mainWindow, &mainWindow.Target());
    mainWindow.DispatchPosted();
    if (quitLoop) break;
    if (running) {
      system.Tick();
      go = AfterTick() && !system.quitRequested && !StopRequested();
      // A movie asked for in this tick starts right after it.
      if (go) movie.StartRequested();
    } else if (moviePlaying) {
      StepMovie();
    } else {
      WaitWhileInactive();
    }
  }
  movie.StopMovie();
  window = nullptr;
  system.WriteSystemSave();
}

// While the game is inactive no tick runs: the loop sleeps until the window reports something
// (activation, input, a close) instead of looking every 10 ms. The wait is bounded, so a stop
// request (a signal only sets a flag) and the gamepad are still looked at several times a
// second; while replayed input remains, its events are handed over at the pace of before.
void HApplication::WaitWhileInactive() {
  constexpr int kReplayStepMs = 10;
  constexpr int kInactiveWaitMs = 100;
  if (window && replay.Done()) window->WaitForEvents(kInactiveWaitMs);
  else std::this_thread::sleep_for(std::chrono::milliseconds(kReplayStepMs));
}

// --input FILE: read whole before the first tick. A file that cannot be read or parsed ends
// the start-up with its message, like any other fatal start-up error.
void HApplication::LoadInputReplay() {
  if (options.inputFile.empty()) return;
  std::string error;
  if (!replay.Load(options.inputFile, error)) RaiseException("%s", error.c_str());
}

// One pass of the loop while a movie plays: no tick. On virtual time the movie advances by
// the step; otherwise it plays on its own threads and the loop only waits.
void HApplication::StepMovie() {
  if (movie.virtualTime && movie.player) {
    movie.player->Advance(options.step);
    // The game-clock sound device mixes the movie's step too, so its sound is heard.
    sound.AdvanceOutput(options.step);
  } else {
    const auto before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A sound device on the game clock (headless without --step) hears the movie in real time.
    const auto waited = std::chrono::steady_clock::now() - before;
    sound.AdvanceOutput(static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
  }
  movie.CollectMovieEvents();
}

void HApplication::ReleasePlatform() {
  // The movie first: its sound plays on the sound device. The text surface is released here
  // by the text stylers.
  movie.StopMovie();
  if (speech) speech->ReleaseSound();
  sound.ReleaseDevice();
  if (window) {
    window->Close();
    window = nullptr;
  }
  singleInstance = nullptr;
}
