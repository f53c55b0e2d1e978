// cp932 <-> QString at the Qt boundary: every text the engine hands the window (title, menu
// texts, message boxes) is cp932 bytes.
#pragma once

#include <QString>
#include <string>

QString FromCp932(const char* text);
std::string ToCp932(const QString& text);
