// HMovie: full-window movies. MoviePlay files a request; between ticks StartMovie opens the
// file inside the game folder and hands it to the platform's movie player, which shows it
// over the game area with its sound at full volume. While it plays no tick runs (whatever the
// activation), the back buffer is not presented, and the six menu items that would save,
// load, return to the title or open a settings dialog are grayed; they get their recorded
// states back when it ends. It ends by itself, by a skip input the script allowed
// (CheckMovieSkip after every key or button press), or at shut-down.
#pragma once

#include <cstdint>

#include "res/hstring.h"

struct MoviePlayer;
struct SoundOutput;

struct HMovie {
  // The items grayed while a movie plays, in this order.
  static constexpr int32_t kGrayedItems[6] = {40006, 40005, 40003, 40010, 40011, 40012};

  MoviePlayer* player = nullptr;  // the platform's (not owned); no movies without one
  // Movies follow the virtual clock (a headless --step run: decoded step by step, exactly);
  // otherwise they play in real time on the player's threads, also in a windowed --step run.
  bool virtualTime = false;
  int32_t skipFlags = 0;          // bit 0: left button or Enter; bit 1: right button or
                                  // Escape; bit 2: Ctrl
  bool playing = false;
  bool savedMenuStates[6] = {};
  HString movieName;

  // The request MoviePlay posts: one at a time (a second before the first is handled
  // replaces it, as only the last thread to ask is still waiting for its movie).
  bool requested = false;
  HString requestedName;
  int32_t requestedFlags = 0;

  void StartMovie(const char* name, int32_t flags);
  // Takes the player's events; completion, abort or an error ends the movie.
  void CollectMovieEvents();
  void StopMovie();
  void CheckMovieSkip(uint32_t held);
  // Handles a request filed by MoviePlay (between ticks).
  void StartRequested();
  // The input codes that end the movie, as bits of the input state.
  static uint32_t SkipMask(int32_t flags);

 private:
  static SoundOutput* SoundOutputForMovies();
};
