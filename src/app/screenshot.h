// Screenshots: the Print key (a key the game never sees) and the File menu's command write the
// back buffer, the frame at the game's own size, as PNG into the screenshot folder, named by
// the game's title and the time; the window's title says so for two seconds.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/window.h"

struct HApplication;

// The virtual key of Print Screen, and the command of the File menu's screenshot item (the
// window adds the item; the game's menu model knows nothing of it).
constexpr uint32_t kVkSnapshot = 0x2C;
constexpr int32_t kCmdScreenshot = kWindowCmdScreenshot;

// $XDG_PICTURES_DIR/TPX, else ~/Pictures/TPX (UTF-8).
std::string ScreenshotFolder();
// The start of a screenshot's name for a game titled `cp932Title`: the title (UTF-8) with the
// characters a file name cannot hold replaced, and a space ("TPX " for an empty title).
std::string ScreenshotFilePrefix(const char* cp932Title);
// "TITLE 2026-12-31 04.30.12.png" for that local time.
std::string ScreenshotFileName(const char* cp932Title, std::time_t when);

// Writes the screenshot now and says so in the title bar; returns the file written, "" when it
// could not be written (said in the title bar and on standard error; the game goes on).
std::string TakeScreenshot(HApplication& app);
// Puts the game's title back once the two seconds of the notice are over (each tick).
void ExpireScreenshotNotice(HApplication& app);
