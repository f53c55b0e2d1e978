// Screenshots of the back buffer, into the player's pictures folder.
#include "app/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/application.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/log.h"
#include "platform/png.h"
#include "platform/texts.h"
#include "platform/window.h"

namespace {

// Saves the back buffer as a PNG and reports the outcome in the window's title. TakeScreenshot
// joins the folder and a name made from the cleaned game title and local time, writes the file,
// and hands either result to ShowNotice. That leaves a flag and a deadline in app.mainWindow,
// which ExpireScreenshotNotice checks on later calls to restore the title.
constexpr uint32_t kNoticeMs = 2000;

// The notice replaces the title for two seconds; `text` is the translated sentence with %1.
void ShowNotice(HApplication& app, const std::string& sentence, const std::string& path) {
  std::string text = sentence;
  if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, path);
  const std::string cp932 = Utf8ToCp932Lossy(text, "?");
  if (app.window) app.window->SetTitle(cp932.c_str());
  // The sum may wrap: 0xFFFFFF00 + 2000 gives 0x6D0, which the signed comparison in
  // ExpireScreenshotNotice handles. A further screenshot moves the deadline on.
  app.mainWindow.screenshotNoticeUntil = (app.clock ? app.clock->Milliseconds() : 0) + kNoticeMs;
  app.mainWindow.screenshotNotice = true;
}

}  // namespace

std::string ScreenshotFolder() {
  const char* pictures = std::getenv("XDG_PICTURES_DIR");
  // Only an absolute path is taken; a relative one falls through to HOME.
  if (pictures && pictures[0] == '/') return std::string(pictures) + "/TPX";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/Pictures/TPX";
}

std::string ScreenshotFilePrefix(const char* cp932Title) {
  std::string name = Cp932ToUtf8Lossy(cp932Title ? cp932Title : "", "_");
  for (char& c : name) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count
    // as control characters.
    if (c == '/' || c == '\\' || (static_cast<unsigned char>(c) < 0x20)) c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "TPX";
  return name + " ";
}

std::string ScreenshotFileName(const char* cp932Title, std::time_t when) {
  std::tm local = {};
  localtime_r(&when, &local);
  char stamp[32];
  // Dots stand between the time's parts because some file systems refuse colons. The stamp is 19
  // characters.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
  return ScreenshotFilePrefix(cp932Title) + stamp + ".png";
}

std::string TakeScreenshot(HApplication& app) {
  const HGraph& back = app.backBuffer;
  const std::string folder = ScreenshotFolder();
  std::filesystem::path path = std::filesystem::path(folder) / ScreenshotFileName(app.gameTitle.Text(), std::time(nullptr));
  // Two in the same second get a number, never replace each other.
  std::error_code ec;
  // Passing `ec` makes a failed check return false instead of throwing, which ends the search.
  for (int n = 2; std::filesystem::exists(path, ec) && n < 100; ++n) {
    std::string stem = path.stem().string();
    path.replace_filename(stem + "-" + std::to_string(n) + ".png");
  }
  // A failure here is not tested, as WritePng then fails and reports it.
  std::filesystem::create_directories(folder, ec);
  std::string error;
  // Null pixels skip WritePng, so `error` stays empty and the log line drops its colon.
  if (!back.pixels || !WritePng(path.c_str(), back.pixels, back.width, back.height, back.Stride(), false, error)) {
    Log(LogLevel::Warn, "the screenshot %s could not be written%s%s", path.c_str(), error.empty() ? "" : ": ",
        error.c_str());
    ShowNotice(app, Tr("desktop", "The screenshot could not be saved: %1"), path.string());
    return std::string();
  }
  LogNotice("screenshot saved: %s", path.c_str());
  ShowNotice(app, Tr("desktop", "Screenshot saved: %1"), path.string());
  return path.string();
}

void ExpireScreenshotNotice(HApplication& app) {
  HMainWindow& w = app.mainWindow;
  if (!w.screenshotNotice || !app.clock) return;
  // Unsigned difference: correct across the millisecond count's wrap.
  if (static_cast<int32_t>(app.clock->Milliseconds() - w.screenshotNoticeUntil) < 0) return;
  // Cleared so that later calls return early and the title is set once per notice.
  w.screenshotNotice = false;
  if (app.window) app.window->SetTitle(app.gameTitle.Text());
}
