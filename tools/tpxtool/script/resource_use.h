// The system-function arguments that name game resources, and what makes a name one the
// engine can never find. Shared by the compiler's warnings and `tpxtool game check`.
#pragma once

#include <string>

namespace tpxscript {

enum class ResourceKind {
  Picture,  // visual data of kind 0 or 1 (GraphLoad)
  Parts,    // visual data of kind 2 (PartsLoad)
  Mask,     // visual data of kind 3, the window's size (Dissolve)
  Sound,    // RIFF/WAVE data (SoundLoad)
  Stream,   // compressed audio (AudioLoad)
  Voice,    // a character's sample voice, compressed audio (ChrAdd)
  Movie,    // a loose file beside the image (MoviePlay)
};

struct ResourceArgument {
  const char* function;
  int argument;  // from 0
  ResourceKind kind;
};

// The resource argument `argument` of `function`, or nullptr when it names none.
const ResourceArgument* FindResourceArgument(const std::string& function, int argument);
const char* ResourceKindName(ResourceKind kind);  // "picture", "parts data", ...

// Why the engine cannot find the request `cp932` (absolute, "..", an empty part, a file type
// the function cannot read), or "" when the name itself is fine.
std::string ResourceNameProblem(const std::string& cp932, ResourceKind kind);

}  // namespace tpxscript
