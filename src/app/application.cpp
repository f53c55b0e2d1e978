// HApplication: construction, the start-up sequence, the main loop and the tear-down.
#include "app/application.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "gfx/shot.h"
#include "platform/clock.h"
#include "platform/headless/virtual_clock.h"
#include "platform/single_instance.h"
#include "platform/window.h"
#include "res/exception.h"
#include "script/random.h"

HApplication* theApp = nullptr;

HApplication::HApplication() {
  packs.frameTimeValid = &frameTimeValid;
  BindTextStylers(stylers, glyphSurface, system, input);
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
  if (singleInstance && !singleInstance->Claim(kSingleInstanceName, [this] { mainWindow.CloseWindowNow(); })) return false;
  running = true;
  moviePlaying = false;
  SeedRandom(Now());
  glyphSurface.Prepare(glyphRasterizer);  // the text drawing surface and the message faces
  system.Init();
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
  while (go && !quitLoop) {
    if (window) window->ProcessEvents();
    // Replayed input for the coming tick arrives as the window's own events would; while the
    // game is inactive no tick comes, so the next replayed events are handed over at once.
    replay.DeliverUpTo(running ? ticksRun + 1 : replay.NextTick(), mainWindow, &mainWindow.Target());
    mainWindow.DispatchPosted();
    if (quitLoop) break;
    if (running) {
      system.Tick();
      go = AfterTick() && !system.quitRequested;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  window = nullptr;
  system.WriteSystemSave();
}

// --input FILE: read whole before the first tick. A file that cannot be read or parsed ends
// the start-up with its message, like any other fatal start-up error.
void HApplication::LoadInputReplay() {
  if (options.inputFile.empty()) return;
  std::string error;
  if (!replay.Load(options.inputFile, error)) RaiseException("%s", error.c_str());
}

void HApplication::ReleasePlatform() {
  // The sound device, the movie player and the text surface are released here by their
  // subsystems.
  sound.ReleaseDevice();
  if (window) {
    window->Close();
    window = nullptr;
  }
  singleInstance = nullptr;
}
