// The window module's entry (modules.h): built into tpx-window.so with the rest of this folder
// and, in a build with the game library, its window (src/library adds it).
#include "platform/modules.h"
#include "platform/qt/qt_choice_dialog.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_texts.h"
#if TPX_WITH_LIBRARY
#include "library/library_window.h"
#endif

extern "C" __attribute__((visibility("default"))) const void* tpx_module() {
#if TPX_WITH_LIBRARY
  constexpr auto runLibrary = &RunLibraryWindow;
#else
  constexpr decltype(HWindowModule::runLibrary) runLibrary = nullptr;
#endif
  static const HWindowModule entry{&QtPlatform::Create, &QtPlatform::SendKill, &CreateQtTexts, &RunChoiceDialog,
                                   runLibrary};
  return &entry;
}
