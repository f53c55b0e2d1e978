// A styler's text as the player reads it, for the message stream: UTF-8, each line-break
// marker '~' written as '\n'. Game text is cp932; a character that does not convert is
// written as U+FFFD rather than dropped, so a reader sees that something stood there.
#pragma once

#include <string>
#include <string_view>

std::string PlayerTextUtf8(std::string_view engineText);
