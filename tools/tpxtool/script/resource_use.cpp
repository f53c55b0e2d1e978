/*
 * Judges a resource request by its name alone, without opening a file, and tells which
 * system-function arguments hold such names. The lookup by function and argument index yields a
 * resource kind, and that kind selects which file extensions the name check refuses. Names are
 * handled as CP932 bytes, so they are split with care for double-byte characters before the parts
 * are examined. An empty result means only that the name shows no problem, not that the file
 * exists.
 */
#include "resource_use.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <vector>

namespace tpxscript {

namespace {

constexpr ResourceArgument kResourceArguments[] = {
    {"GraphLoad", 1, ResourceKind::Picture}, {"PartsLoad", 1, ResourceKind::Parts}, {"Dissolve", 1, ResourceKind::Mask},
    {"SoundLoad", 1, ResourceKind::Sound},   {"AudioLoad", 1, ResourceKind::Stream}, {"ChrAdd", 3, ResourceKind::Voice},
    {"MoviePlay", 0, ResourceKind::Movie},
};

// The two ranges in which a CP932 byte starts a double-byte character; the gap between them holds
// the single-byte katakana.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The components of a request split at "/" and at a single-byte "\" (a 0x5C inside a
// double-byte character belongs to the character), as the engine's file layer splits them.
std::vector<std::string> Components(const std::string& name) {
  // Starts with one empty part, so the result is never empty and back() is valid throughout.
  // "a//b" gives "a", "" and "b", and a trailing separator leaves an empty last part.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // The pair is copied whole, so in 0x83 0x5C the second byte does not split the name. A lead
    // byte at the very end has no partner and is kept as a single byte.
    if (IsLead(c) && i + 1 < name.size()) {
      parts.back() += name.substr(i, 2);
      ++i;
    } else if (c == '/' || c == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(c);
    }
  }
  return parts;
}

std::string LowerExtension(const std::string& component) {
  // A plain byte search works because 0x2E is never the second byte of a CP932 character. "bg.PNG"
  // gives "png"; a name whose only dot comes first, like ".png", counts as having no extension.
  const size_t dot = component.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::string();
  std::string ext = component.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool OneOf(const std::string& ext, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}

}  // namespace

// The match is exact, case included. The pointer refers to the constant table, so it stays valid
// and the caller must not free it.
const ResourceArgument* FindResourceArgument(const std::string& function, int argument) {
  for (const ResourceArgument& r : kResourceArguments)
    if (function == r.function && argument == r.argument) return &r;
  return nullptr;
}

const char* ResourceKindName(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::Picture: return "picture";
    case ResourceKind::Parts: return "parts data";
    case ResourceKind::Mask: return "mask";
    case ResourceKind::Sound: return "sound";
    case ResourceKind::Stream: return "stream";
    case ResourceKind::Voice: return "voice";
    case ResourceKind::Movie: return "movie";
  }
  return "resource";
}

std::string ResourceNameProblem(const std::string& name, ResourceKind kind) {
  if (name.empty()) return "an empty name names no file";
  const unsigned char first = static_cast<unsigned char>(name[0]);
  // Handles a leading separator and a drive letter such as "C:". With leading separators returned
  // here, an empty part found in the loop below is an inner or trailing one.
  if (first == '/' || first == '\\' || (name.size() > 1 && name[1] == ':' && std::isalpha(first)))
    return "an absolute path: names are relative to the game folder, so the engine never finds it";
  const std::vector<std::string> parts = Components(name);
  for (const std::string& p : parts) {
    if (p == "..") return "a '..' component would leave the game folder, so the engine never finds it";
    if (p.empty()) return "an empty part (a doubled or trailing '/') names no file";
  }
  const std::string ext = LowerExtension(parts.back());
  // The extension checks refuse known wrong types and let all else pass, including names with no
  // extension. Movie names get no extension check.
  const bool visual = kind == ResourceKind::Picture || kind == ResourceKind::Parts || kind == ResourceKind::Mask;
  if (visual && OneOf(ext, {"png", "jpg", "jpeg", "bmp", "gif", "tga", "webp", "tif", "tiff"}))
    return "a ." + ext + " file is not visual data: the engine reads only pictures made by `tpxtool image encode`, "
           "which are named without that extension";
  if (kind == ResourceKind::Sound && OneOf(ext, {"ogg", "mp3", "wma", "flac", "opus", "m4a", "aac"}))
    return "SoundLoad reads RIFF/WAVE data, not ." + ext + " (compressed audio plays through AudioLoad)";
  if ((kind == ResourceKind::Stream || kind == ResourceKind::Voice) &&
      OneOf(ext, {"png", "jpg", "jpeg", "bmp", "gif", "tps", "tas", "bch"}))
    return "a ." + ext + " file is not audio";
  return std::string();
}

}  // namespace tpxscript
