// The game save image (HSaveData): the fixed header (caption, comment, date fields and the
// game variables) followed by the sections of every subsystem's saved form, in a fixed
// order, and the end marker "SaveEnd". HSystem::SerializeGame builds it in saveBuffer;
// HSystem::RestoreGame puts it back in two phases: every section is first read and checked
// into scratch copies (HGameStaging, save_game.cpp), and only when the whole image has
// passed — its length, the end marker at its very end, every section's own checks and the
// pixel memory its blank surfaces would take — is the live state replaced, behind the
// restore fade. A refused image changes nothing and the game goes on.
#pragma once

#include <cstdint>

// The local date and time written into a save's date field.
struct HSaveDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
using HSaveDateSource = HSaveDate (*)();
// The clock of the date field (tests make two saves "a minute apart"); null: the local time.
void SetSaveDateSource(HSaveDateSource source);

// "SaveEnd" with its NUL, as a string: the last 10 bytes of every image.
inline constexpr char kSaveEndMarker[] = "SaveEnd";

// Blank surfaces (graphs a restore creates empty, not from a picture) may together hold at
// most this many client-size screens of pixels: one for each of the 256 graphs and of the
// 8 text stylers. A game makes its pictures from its own data; a record asking for more
// blank memory than that is damaged.
inline constexpr int64_t kBlankSurfaceScreens = 256 + 8;
