// The engine's texts in the player's language, set up for the whole process: the catalogue
// (platform/texts.h) and the formats the core's messages are made from, so a formatted
// message ("'bg01.bmp'のオープンに失敗しました") is translated through its format.
#pragma once

#include <cstddef>

struct Texts;

// Every message format and fixed message of the core that a box may show (cp932).
const char* const* EngineMessageTexts(size_t& count);
// Makes `texts` (null: the engine's own Japanese) the process's catalogue.
void UseEngineTexts(const Texts* texts);
