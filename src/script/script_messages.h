// The script machine's own messages beyond the shared ones of res/messages.h, as cp932 byte
// strings (the UTF-8 text beside each). They name faults of a damaged script image, which the
// engine refuses instead of reading or running outside the image or the stack.
#pragma once

// スクリプトファイルが壊れています
// (the script image's header, records or entry point lie outside the file or are malformed)
inline constexpr char kMsgScriptDamaged[] = "\x83X\x83N\x83\x8A\x83v\x83g\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x89\xF3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7";

// スクリプトの不正なコードを実行しました(%d)
// (running code that no valid image holds (an unknown opcode, a jump outside the image, a pop from an empty stack, a slot or variable that does not exist); %d is the code offset)
inline constexpr char kMsgScriptBadCode[] = "\x83X\x83N\x83\x8A\x83v\x83g\x82\xCC\x95s\x90\xB3\x82\xC8\x83R\x81[\x83h\x82\xF0\x8E\xC0\x8Ds\x82\xB5\x82\xDC\x82\xB5\x82\xBD(%d)";

// 未サポート
// (Debmess shows this for an array value)
inline constexpr char kMsgArrayUnsupported[] = "\x96\xA2\x83T\x83|\x81[\x83g";
