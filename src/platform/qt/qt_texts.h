// The engine's texts catalogue on Qt's translation files: tpx_ja.qm and tpx_en.qm, built from
// translations/*.ts. The installed copy (PREFIX/share/tpx/translations beside the program's
// bin folder) is read first, so a package may update it; else the copy built into the program.
// QTranslator::load(data) keeps pointing at the built-in bytes, which live as long as the program.
// Usable without a QApplication, so headless runs speak the chosen language too.
#pragma once

#include <memory>
#include <string>

#include "platform/texts.h"

// The catalogue for `language` ("ja" or "en"); null with `error` set when neither copy of its
// file can be read.
std::unique_ptr<Texts> CreateQtTexts(const std::string& language, std::string& error);
