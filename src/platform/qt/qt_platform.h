// QtPlatform: the Qt backend as the entry point sees it, without a Qt header: the Qt
// application object, the game window (created hidden), the message boxes and the
// single-instance server. Create it first on a windowed run, before anything may show a box.
#pragma once

#include <memory>
#include <string>

struct Window;
struct Dialogs;
struct SingleInstance;
struct MovieFrameSink;
struct MessageListener;

class QtPlatform {
 public:
  virtual ~QtPlatform() = default;
  // argc and argv must outlive the object (Qt keeps references to them). Null when no display
  // can be opened: `error` then holds the one line that says so (the caller exits with 1).
  // `scale`: the window's whole-number scale, 0 for the largest that fits the screen.
  static std::unique_ptr<QtPlatform> Create(int& argc, char** argv, int scale, std::string& error);
  // "/KILL": asks the copy playing `gameFolder` (every copy of this user when null) to close,
  // reports each copy reached on standard error, and returns the exit status: 0 when every
  // copy reached has ended (or none ran), 1 when one answered but is still running after the
  // wait. Starts no window system.
  static int SendKill(const char* gameFolder);
  // Qt's own messages go to the engine's log (warnings at the info level; a fatal one, which
  // would abort, is written as an error line and ends the process with status 1).
  static void InstallMessageHandler();

  // The window's icon: the game folder's icon.png (any case) when it has one, else TPX's own.
  virtual void UseGameIcon(const std::string& gameFolder) = 0;
  // Makes now the threads a game's start would make later: the single-instance listener's
  // and the session bus connection's (the menu bar and the accessibility bridge ask for it).
  // Called before the movie libraries start loading on a thread of their own, since a thread
  // created during that load waits for all of it.
  virtual void MakeStartThreads() = 0;

  virtual Window* GetWindow() = 0;
  virtual Dialogs* GetDialogs() = 0;
  virtual SingleInstance* GetSingleInstance() = 0;
  // The view the movie player shows its pictures in, over the game area.
  virtual MovieFrameSink* GetMovieSink() = 0;
  // Listeners of the message stream: the clipboard (for --text-clipboard) and the game area's
  // accessible description (always: it changes nothing on screen).
  virtual MessageListener* GetClipboardListener() = 0;
  virtual MessageListener* GetAccessibilityListener() = 0;
};
