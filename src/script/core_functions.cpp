// The core system functions: BREAKPOINT, Debmess, FlagGet, FlagSet, IntToText, Rand,
// SysProjFolder; and the process's random generator.
#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "platform/dialogs.h"
#include "platform/log.h"
#include "script/line_table.h"
#include "script/random.h"
#include "script/script_messages.h"
#include "script/system.h"

namespace {
uint32_t randomSeed = 1;  // the C library's initial seed
}

void SeedRandom(uint32_t seed) { randomSeed = seed; }

int32_t NextRandom() {
  randomSeed = randomSeed * 214013u + 2531011u;
  return static_cast<int32_t>((randomSeed >> 16) & 0x7FFF);
}

void HSystem::BREAKPOINT(HValue*) {}

// The text is formatted into the 4096-byte buffer with snprintf, so a very long label or
// value is cut at 4095 bytes instead of overrunning it.
void HSystem::Debmess(HValue* args) {
  const char* label = AsString(args[0]);
  if (!label) label = "";
  const HValue& v = args[1];
  char text[4096];
  switch (v.type) {
    case HValueType::False: std::snprintf(text, sizeof text, "%s\nfalse", label); break;
    case HValueType::True: std::snprintf(text, sizeof text, "%s\ntrue", label); break;
    case HValueType::Int: std::snprintf(text, sizeof text, "%s\n%d", label, v.i); break;
    case HValueType::Float: std::snprintf(text, sizeof text, "%s\n%f", label, static_cast<double>(v.f)); break;
    case HValueType::String:
    case HValueType::Text: {
      const char* s = AsString(v);
      std::snprintf(text, sizeof text, "%s\n\"%s\"", label, s ? s : "");
      break;
    }
    case HValueType::Array: std::snprintf(text, sizeof text, "%s\narray {%s}", label, kMsgArrayUnsupported); break;
    default: std::snprintf(text, sizeof text, "%s\n", label); break;
  }
  LogCp932(LogLevel::Info, "Debmess: ", text);
  // The call's source place on a line of its own, so the line above stays what it always was.
  if (LogEnabled(LogLevel::Info))
    if (const std::string place = CurrentScriptPlace(); !place.empty()) Log(LogLevel::Info, "Debmess %s", place.c_str());
  if (theApp && theApp->dialogs) theApp->dialogs->ShowInformation(text, theApp->gameTitle.Text());
}

void HSystem::FlagGet(HValue* args) {
  if (IsIntIn(args[0], 0, kFlagCount - 1) && GetFlag(args[0].i)) Current().result = HValue::True();
}

void HSystem::FlagSet(HValue* args) {
  if (!IsIntIn(args[0], 0, kFlagCount - 1)) return;
  SetFlag(args[0].i, !args[1].IsFalse());
}

// With digits 1-10 the number is padded with zeros to at least that many characters, the
// minus sign included ("%0Nd"); otherwise it is written plainly.
void HSystem::IntToText(HValue* args) {
  if (args[0].type != HValueType::Int) return;
  char text[32];
  if (IsIntIn(args[1], 1, 10)) std::snprintf(text, sizeof text, "%0*d", args[1].i, args[0].i);
  else std::snprintf(text, sizeof text, "%d", args[0].i);
  Current().result = NewText(text);
}

void HSystem::Rand(HValue*) { Current().result = HValue::Int(NextRandom()); }

void HSystem::SysProjFolder(HValue* args) {
  if (const char* name = AsString(args[0])) theApp->projectFolder.Set(name);
}
