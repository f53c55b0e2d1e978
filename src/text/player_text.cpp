#include "text/player_text.h"

#include "platform/file.h"
#include "res/cp932.h"
#include "text/extended_chars.h"

std::string PlayerTextUtf8(std::string_view engineText) {
  // The marker is a single-byte character, so it is replaced only outside two-byte characters
  // (0x7E may stand as the second byte of one).
  std::string cp932;
  cp932.reserve(engineText.size());
  std::string utf8;
  auto flush = [&] {
    utf8 += Cp932ToUtf8Lossy(cp932, "\xEF\xBF\xBD");
    cp932.clear();
  };
  for (size_t i = 0; i < engineText.size(); ++i) {
    const uint8_t c = uint8_t(engineText[i]);
    // A character of a translation that cp932 lacks (an extended code) is its code point.
    const uint32_t extended = c >= 0x80 && i + 1 < engineText.size()
                                  ? ExtendedCharacters().CodePointOf(uint16_t(c << 8 | uint8_t(engineText[i + 1])))
                                  : 0;
    if (extended) {
      flush();
      AppendUtf8(utf8, extended);
      ++i;
    } else if (IsCp932LeadByte(c) && i + 1 < engineText.size()) {
      cp932 += engineText[i];
      cp932 += engineText[++i];
    } else if (c == '~') {
      flush();
      utf8 += '\n';
    } else {
      cp932 += char(c);
    }
  }
  flush();
  return utf8;
}
