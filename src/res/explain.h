// Plain-English explanations of a refused resource, for the standard-error line of the fatal
// message: which file the request found, what that file really is, and what to do about it.
// The message box keeps the engine's own Japanese text; these are recorded as the failure
// detail (platform/log.h), which the next error line appends.
#pragma once

#include <cstdint>
#include <string>

struct HPackManager;

// "'bg/room' (the file GAME/bg/room)" or "'bg/room' (entry 'room' of GAME/bg.bin)", from the
// last successful lookup of `packs`.
std::string DescribeFoundResource(const HPackManager& packs, const char* request);

// What the bytes are by their signature: "a PNG picture", "a RIFF/WAVE sound", "visual data",
// "an Ogg stream", …; "an empty file", or "data of no kind TPX knows".
std::string DescribeDataKind(const uint8_t* data, int32_t size);
