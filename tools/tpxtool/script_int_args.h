// The integer values a system call's argument can have, where the script gives them with
// constants: a number pushed at the call, arithmetic on such numbers, a parameter (the values
// every caller passes), a variable (the values of every store into it). Flow-insensitive like
// the string trace: a variable holds the union of everything stored into it. Used by
// `strings check` to find which styler a TextPrint prints with and the window its Text* calls
// give it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/program.h"

namespace tpxscript {

struct IntValues {
  bool known = false;           // false: some value comes from the running game
  std::vector<int64_t> values;  // sorted, distinct (when known)
};

class CallArguments {
 public:
  explicit CallArguments(const Program& program);
  ~CallArguments();
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;

  // The CallSystem items of the system function `name`, in the order of the code.
  std::vector<size_t> SystemCalls(const std::string& name) const;
  // The values argument `argument` (from 0) of the call at item `callItem` can have.
  IntValues Values(size_t callItem, int argument) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tpxscript
