// `tpxtool script strings check GAME.bch FILE.po`: the translated texts that reach TextPrint,
// laid out as the engine lays out a translation (the message faces, words kept whole) in the
// window the script gives their styler, where it is known without running the game. The
// string trace finds every constant a TextPrint can print (passed straight in, or through
// variables, parameters and return values); the styler is the number its first argument has
// (a constant, or one through parameters and variables). A styler's window and font come from
// its TextBuff, TextSize, TextOutSize, TextSpace, TextHyphenation and TextFont calls anywhere
// in the image, taken as a set-up gives them (TextBuff first, then the others): each setting
// is known when every call that makes it gives the same constant. Every line that lies below
// the window is named with its entry; a text whose styler or window depends on the running
// game is named too, with the reason.
#pragma once

#include <string>
#include <vector>

namespace tpxscript {

struct StringsCheck {
  std::string report;                  // the findings, one a line, then the summary
  std::vector<std::string> overflows;  // the lines below a window, one finding each (no newline)
  int pageLimits = 0;                  // imported texts past a page's glyphs (the game would end)
  int unknown = 0;                     // printed texts not laid out: window not known statically
  int Failures() const { return int(overflows.size()) + pageLimits; }
};

// `imported`: lay the texts out as an image with them imported shows them (original texts:
// the fixed-pitch face, breaks anywhere, 511 bytes and 128 glyphs a page, past which the game
// would end), for `strings import`. Throws ScriptError for an image that does not decode or
// a damaged PO file.
StringsCheck CheckStrings(const std::string& image, const std::string& imageName, const std::string& po,
                          const std::string& poName, bool imported = false);

}  // namespace tpxscript
