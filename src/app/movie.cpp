// HMovie: starting, watching and stopping a movie, and MoviePlay.
#include "app/movie.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/application.h"
#include "platform/file.h"
#include "platform/movie_player.h"

// The sound output a movie plays its sound on (at full volume, whatever the volume settings).
SoundOutput* HMovie::SoundOutputForMovies() { return theApp->sound.Output(); }

void HMovie::StartMovie(const char* name, int32_t flags) {
  HApplication& app = *theApp;
  movieName.Set(name);
  // The name is game data: it is looked up inside the game folder only (an absolute path or
  // a ".." is not found). A missing file starts nothing and says nothing: the game goes on.
  std::string path = std::string(app.folder.Text()) + "/" + name;
  std::unique_ptr<FileReader> file = OpenFileForReading(path.c_str());
  if (!file || !player) return;
  std::string reason;
  player->SetVirtualTime(virtualTime);
  if (!player->Start(std::move(file), app.clientWidth, app.clientHeight, SoundOutputForMovies(), reason)) {
    // A file that is there but cannot be played: said once, then the game goes on.
    std::string shown = Cp932ToUtf8Lossy(path, "?");
    std::fprintf(stderr, "tpx: movie '%s' cannot be played: %s\n", shown.c_str(), reason.c_str());
    return;
  }
  app.running = false;
  app.moviePlaying = true;
  skipFlags = flags;
  playing = true;
  for (int i = 0; i < 6; ++i) {
    savedMenuStates[i] = app.IsMenuCommandEnabled(kGrayedItems[i]);
    app.EnableMenuCommand(kGrayedItems[i], false);
  }
}

void HMovie::CollectMovieEvents() {
  if (!playing || !player) return;
  std::string reason;
  const MoviePlayer::Event e = player->TakeEvent(&reason);
  if (e == MoviePlayer::Event::None) return;
  if (e == MoviePlayer::Event::ErrorAbort) {
    std::string shown = Cp932ToUtf8Lossy(movieName.Text(), "?");
    std::fprintf(stderr, "tpx: movie '%s' ended by an error: %s\n", shown.c_str(), reason.c_str());
  }
  StopMovie();
}

void HMovie::StopMovie() {
  if (!playing) return;
  HApplication& app = *theApp;
  if (player) player->Stop();
  for (int i = 0; i < 6; ++i) app.EnableMenuCommand(kGrayedItems[i], savedMenuStates[i]);
  playing = false;
  app.moviePlaying = false;
  app.running = true;
}

uint32_t HMovie::SkipMask(int32_t flags) {
  uint32_t mask = 0;
  if (flags & 1) mask |= 0x90;  // left button (4), Enter (7)
  if (flags & 2) mask |= 0x60;  // right button (5), Escape (6)
  if (flags & 4) mask |= 0x2;   // Ctrl (1)
  return mask;
}

// `held` counts the press that triggered the check and whatever listed input is still held
// from before (so with Ctrl allowed and already held, the next press of anything ends it).
void HMovie::CheckMovieSkip(uint32_t held) {
  if (playing && (held & SkipMask(skipFlags)) != 0) StopMovie();
}

void HMovie::StartRequested() {
  if (!requested) return;
  requested = false;
  StartMovie(requestedName.Text(), requestedFlags);
}

// MoviePlay(name, flags 0-7, unused): the movie starts right after this tick; the thread
// yields and goes on with its next instruction when the movie has ended.
void HSystem::MoviePlay(HValue* args) {
  const char* name = AsString(args[0]);
  if (!name || !IsIntIn(args[1], 0, 7)) return;
  HMovie& movie = theApp->movie;
  movie.requestedName.Set(name);
  movie.requestedFlags = args[1].i;
  movie.requested = true;
  threads[currentThread].yieldNow = true;
}
