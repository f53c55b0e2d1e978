// `tpxtool script strings check GAME.bch FILE.po`: the translated texts that TextPrint prints,
// laid out as the engine lays out a translation (the message faces, words kept whole) in the
// window the script gives their styler, where its size is known without running the game:
// TextBuff, TextSize, TextOutSize, TextSpace, TextHyphenation and TextFont with constant
// arguments before the print, in the order of the code. Every line that lies below the
// window is named with its entry.
#pragma once

#include <string>

namespace tpxscript {

// The report (one line per overflowing line, then a summary); `overflows` gets their count.
// `imported`: lay the texts out as an image with them imported shows them (original texts:
// the fixed-pitch face, breaks anywhere, 511 bytes and 128 glyphs a page, past which the game
// would end), for `strings import`. Throws ScriptError for an image that does not decode or
// a damaged PO file.
std::string CheckStrings(const std::string& image, const std::string& imageName, const std::string& po,
                         const std::string& poName, int& overflows, bool imported = false);

}  // namespace tpxscript
