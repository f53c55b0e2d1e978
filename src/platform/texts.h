// Texts: the engine's own texts (menus, its dialogs and message boxes, --help, the library)
// in the player's language. The engine keeps its texts as it always had them — Japanese,
// cp932 in the core — and a catalogue maps each to the chosen language at the platform
// boundary. The Qt backend implements the catalogue with Qt's translation files
// (qt/qt_texts.*); without one (a build without Qt) every text stays as the engine has it.
//
// Game texts never pass through here: a script's own boxes and the game's title are shown as
// the game wrote them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct Texts {
  virtual ~Texts() = default;
  // The translation of `source` (UTF-8) in `context`; empty when the catalogue has none.
  virtual std::string Translate(const char* context, const char* source) const = 0;
  // "ja" or "en": the language the catalogue translates into.
  virtual std::string Language() const = 0;
};

// Whether the engine speaks Japanese: no catalogue, or a Japanese one.
bool JapaneseTexts();

// The catalogue used from now on (null: the engine's own texts). Set once at start-up, before
// any window or box exists; the object stays the caller's.
void SetTexts(const Texts* texts);
const Texts* CurrentTexts();

// The formats the core builds messages from ("'%s'のオープンに失敗しました", cp932): a message
// made from one of them is translated through its format, its arguments kept. `formats` must
// live as long as the process.
void SetTextFormats(const char* const* formats, size_t count);

// A UTF-8 text of the Qt backend or the library in the player's language (`source` itself
// when the catalogue has no translation).
std::string Tr(const char* context, const char* source);
// An engine text of the core (cp932, several lines allowed) in the player's language, cp932:
// each line is translated whole, or through the format it was made from, else kept.
std::string TrCp932(const char* cp932);

// A text of several paragraphs (--help) in the player's language, paragraph by paragraph: a
// paragraph is a run of lines up to a blank line or a line that starts with "  --" (one option).
// A paragraph the catalogue does not know stays as it is.
std::string TrParagraphs(const char* context, const char* text);

// The engine's language: `requested` (--lang) when given; else "ja" in headless runs, so
// every recorded expectation holds; else from the locale (LC_ALL, LC_MESSAGES, LANG, the first
// set): "ja" for a Japanese locale, "en" for any other language, and "" (no catalogue: each
// text as written — the engine's Japanese, --help's English) for C, POSIX or none.
std::string ChooseLanguage(const std::string& requested, bool headless);
