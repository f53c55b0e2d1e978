// The system export list and the registration of the 130 system functions.
#include "res/exception.h"
#include "res/messages.h"
#include "script/system.h"

// Keeps the sorted, owned table of system functions by name, against which LinkScriptImage
// resolves a script's imports.
void HSystemExportList::Register(const char* name, int32_t argumentCount, HSystemHandler handler) {
  auto* record = new HSystemExport{name, argumentCount, handler};
  if (list.InsertSorted(record) != nullptr) {
    // The list kept the earlier record of that name, so this one is still ours to free.
    delete record;
    RaiseException("%s", kMsgExportDuplicate);
  }
}

const HSystemExport* HSystemExportList::Find(const char* name) const {
  return static_cast<const HSystemExport*>(list.Find(name));
}

// HSystem's imports point at these records, so an image must be linked again afterwards.
void HSystemExportList::Clear() {
  for (int32_t i = 0; i < list.count; ++i) delete list.At<HSystemExport>(i);
  list.count = 0;
}

void HSystem::RegisterSystemFunctions() {
  exports.Clear();
// argc is also the number of stack slots CallSystemFunction pops.
#define TPX_SYSFUNC(Name, argc) exports.Register(#Name, argc, &HSystem::Name);
#include "script/system_functions.def"
#undef TPX_SYSFUNC
}
