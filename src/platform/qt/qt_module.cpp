// The window module's entry (modules.h): built into tpx-window.so with the rest of this folder.
#include "platform/modules.h"
#include "platform/qt/qt_platform.h"

extern "C" __attribute__((visibility("default"))) const void* tpx_module() {
  static const HWindowModule entry{&QtPlatform::Create, &QtPlatform::SendKill};
  return &entry;
}
