// Where the string constants of a script image go. Each PushString is followed, through the
// stack, locals, parameters, globals (whole variables and array elements alike), return values
// and a concatenation that is itself an argument, to every system-function call that can
// receive it. The analysis is flow-insensitive: a variable holds the union of everything ever
// stored into it, so a receiver is "can receive", never a guess from the nearest call.
//
// Users: the PO export (comments naming the receiving function), the PO import (page limits of
// printed texts), the compiler's warnings and `tpxtool game check` (resource requests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program.h"

namespace tpxscript {

struct StringReceiver {
  std::string function;      // the system function
  int argument = 0;          // which of its arguments, from 0
  size_t callItem = 0;       // the CallSystem item
  uint32_t callOffset = 0;   // its offset in the image
  bool direct = true;        // pushed and passed in one expression (no variable between)
  bool concatenated = false; // only a part of the argument: "prefix" + something
  bool prefix = false;       // ... and its first part, so the argument starts with it
};

struct StringConstant {
  size_t item = 0;             // the PushString item
  uint32_t offset = 0;         // the instruction's offset
  uint32_t textOffset = 0;     // the text's offset (what a String value and a read mark hold)
  std::string text;            // cp932, without the NUL
  std::string function;        // the label of the script function it lies in ("" outside one)
  std::vector<StringReceiver> receivers;  // in the order of the calls in the image
};

std::vector<StringConstant> TraceStringConstants(const Program& program);

// The receivers' distinct function names in order, joined by ", " ("" for none).
std::string ReceiverNames(const StringConstant& constant);
// True when `function`'s argument `argument` receives the constant.
bool ReachesArgument(const StringConstant& constant, const char* function, int argument);

}  // namespace tpxscript
