// The text subsystem's own fatal messages, cp932 bytes (the UTF-8 text beside each). The two
// styler messages are in res/messages.h.
#pragma once

// フォント「%s」が見つかりません — a message face is not installed
inline constexpr char kMsgFontMissing[] =
    "\x83t\x83H\x83\x93\x83g\x81u%s\x81v\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
