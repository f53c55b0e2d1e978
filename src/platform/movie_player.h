// MoviePlayer: plays one movie file into the game area, from its start to its end, at full
// volume, on threads of its own; MovieFrameSink: where its pictures go (a child view over the
// game area in a window; nowhere in a headless run, which only counts them).
//
// The engine's thread starts and stops the player and collects its events; nothing else of
// the engine is reached from the player's threads. Implemented on FFmpeg
// (src/platform/ffmpeg/), the sink by the Qt window (src/platform/qt/).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct FileReader;
struct SoundOutput;

struct MovieFrameSink {
  virtual ~MovieFrameSink() = default;
  // Called on the engine's thread when a movie starts (on) and ends (off): the view covers
  // the game area while it is shown.
  virtual void SetVisible(bool on) = 0;
  // Called on a player thread: one picture of `width` × `height` B,G,R,X pixels (the game
  // area's client size, the video scaled into it with its proportions kept and black bars).
  // The sink copies it before returning.
  virtual void ShowFrame(const uint32_t* pixels, int width, int height) = 0;
};

struct MoviePlayer {
  // What the player reports to the engine's thread.
  enum class Event : uint8_t { None, Complete, UserAbort, ErrorAbort };

  virtual ~MoviePlayer() = default;

  // Starts the movie read from `file` (already opened inside the game folder) into an area of
  // `width` × `height` pixels, its sound at full volume on `sound` (none when null). False,
  // with the reason, when the file holds nothing that can be played; nothing then plays.
  virtual bool Start(std::unique_ptr<FileReader> file, int width, int height, SoundOutput* sound,
                     std::string& reason) = 0;
  // Ends a playing movie (silence and no picture at once); nothing when none plays.
  virtual void Stop() = 0;
  // The next event for the engine, None when none is pending. A decoding error that ends the
  // movie comes as ErrorAbort with its reason.
  virtual Event TakeEvent(std::string* reason) = 0;

  // Virtual time: the movie's clock moves only by Advance (a --step run), and decoding is done
  // inside Advance, so a run is exact. Real time otherwise (the default).
  virtual void SetVirtualTime(bool on) = 0;
  virtual void Advance(int milliseconds) = 0;

  // Pictures handed to the sink (or due, without a sink) and dropped as late, since the start.
  virtual int64_t FramesShown() const = 0;
  virtual int64_t FramesDropped() const = 0;
};

// The FFmpeg player; `sink` may be null (no picture) and must outlive it.
std::unique_ptr<MoviePlayer> CreateMoviePlayer(MovieFrameSink* sink);
