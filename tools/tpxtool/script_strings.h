// The strings of a script image for translators, in the gettext PO format that translation
// tools read. Export lists every non-empty string constant with its offset (msgctxt, so equal
// texts at different places are translated apart) and, as comments, the function it lies in
// and the system functions that receive it (const_trace.h), with the source line when a
// line table lies beside the image; texts are UTF-8 in the file, cp932 in the image. Import puts
// every translated entry back and re-encodes the image, so jumps, calls, thread starts and
// exports follow the moved code (the same labels as disasm/asm).
#pragma once

#include <string>

#include "script/line_table.h"

namespace tpxscript {

// The PO text of the image's strings. Throws ScriptError for an image that does not decode.
// With a line table (`lines`, may be null) the comments name the source line and the
// function's source name.
std::string ExportStrings(const std::string& image, const std::string& imageName, const HLineTable* lines = nullptr);
// The image with the translations of `po` applied. Throws ScriptError naming the entry for a
// translation cp932 cannot hold or that is too long for a string constant, for an entry whose
// offset or original text does not match this image, and for a malformed PO file (with its
// line). Untranslated and fuzzy entries keep the original text. A translated text that
// TextPrint receives and that holds more glyphs than a page is a warning on standard error
// (entry, glyph count, limit); with `strict` the import is refused after naming them all.
std::string ImportStrings(const std::string& image, const std::string& imageName, const std::string& po,
                          const std::string& poName, bool strict = false);

}  // namespace tpxscript
