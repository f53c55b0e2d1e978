// The order of the script's "<" and ">" on texts: CompareScriptText's result (res/cp932.h),
// reached without its per-unit walk wherever that walk cannot change the answer.
#pragma once

// <0, 0 or >0, always with the sign CompareScriptText(a, b) gives.
int ScriptTextOrder(const char* a, const char* b);
