// xfake: sends real X input events through the XTEST extension, for the real-window tests.
// The X libraries are opened at run time, so building it needs no X development files.
//   xfake move X Y          the pointer to screen position X, Y
//   xfake click X Y         the pointer there, then the left button pressed and released
//   xfake keys KEY...       presses the keys in order, then releases them in reverse order;
//                           KEY: alt, return, space, or a keysym in hexadecimal (0xff0d)
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Display = void;
using OpenDisplay = Display* (*)(const char*);
using CloseDisplay = int (*)(Display*);
using Flush = int (*)(Display*);
using KeysymToKeycode = unsigned char (*)(Display*, unsigned long);
using FakeKey = int (*)(Display*, unsigned, int, unsigned long);
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned, int, unsigned long);

unsigned long Keysym(const char* name) {
  if (!std::strcmp(name, "alt")) return 0xffe9;
  if (!std::strcmp(name, "return")) return 0xff0d;
  if (!std::strcmp(name, "space")) return 0x20;
  return std::strtoul(name, nullptr, 16);
}

}  // namespace

int main(int argc, char** argv) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  if (!x11 || !xtst || argc < 2) {
    std::fprintf(stderr, "xfake: needs libX11, libXtst and an action\n");
    return 2;
  }
  auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
  auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
  auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
  auto keycode = reinterpret_cast<KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
  auto key = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
  auto motion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
  auto button = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
  Display* d = open(nullptr);
  if (!d) {
    std::fprintf(stderr, "xfake: no display\n");
    return 2;
  }
  if (!std::strcmp(argv[1], "move") && argc == 4) {
    motion(d, -1, std::atoi(argv[2]), std::atoi(argv[3]), 0);
  } else if (!std::strcmp(argv[1], "click") && argc == 4) {
    motion(d, -1, std::atoi(argv[2]), std::atoi(argv[3]), 0);
    button(d, 1, 1, 0);
    button(d, 1, 0, 0);
  } else if (!std::strcmp(argv[1], "keys")) {
    std::vector<unsigned> codes;
    for (int i = 2; i < argc; ++i) codes.push_back(keycode(d, Keysym(argv[i])));
    for (unsigned c : codes) key(d, c, 1, 0);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) key(d, *it, 0, 0);
  } else {
    std::fprintf(stderr, "xfake: unknown action %s\n", argv[1]);
    return 2;
  }
  flush(d);
  close(d);
  return 0;
}
