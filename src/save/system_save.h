// The system save file's layout (system_save.cpp has the whole of it).
#pragma once

#include <cstdint>

// The unpacked length of the system save file of an image with M system variables:
// 524677 + 8 × M.
int32_t SystemSaveSize(int32_t systemVariableCount);
