// QtPlatform: the Qt backend as the entry point sees it, without a Qt header: the Qt
// application object, the game window (created hidden), the message boxes and the
// single-instance server. Create it first on a windowed run, before anything may show a box.
#pragma once

#include <memory>

struct Window;
struct Dialogs;
struct SingleInstance;
struct MovieFrameSink;

class QtPlatform {
 public:
  virtual ~QtPlatform() = default;
  // argc and argv must outlive the object (Qt keeps references to them).
  static std::unique_ptr<QtPlatform> Create(int& argc, char** argv);
  // "/KILL": asks the copy running under `name` to close; false when none runs. Needs no
  // QtPlatform: it starts no window system.
  static bool SendKill(const char* name);

  virtual Window* GetWindow() = 0;
  virtual Dialogs* GetDialogs() = 0;
  virtual SingleInstance* GetSingleInstance() = 0;
  // The view the movie player shows its pictures in, over the game area.
  virtual MovieFrameSink* GetMovieSink() = 0;
};
