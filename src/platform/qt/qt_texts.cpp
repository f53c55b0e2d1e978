// QtTexts: Texts over a QTranslator.
#include "qt_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTranslator>

#include <filesystem>
#include <system_error>

// The .qm files built into the program (see this folder's CMakeLists.txt).
extern const unsigned char kTpxQm_ja[];
// The arrays are declared without a bound, so sizeof cannot measure them here; each length has to
// come from its own symbol.
extern const unsigned long kTpxQm_ja_size;
extern const unsigned char kTpxQm_en[];
extern const unsigned long kTpxQm_en_size;

namespace {

class QtTexts : public Texts {
 public:
  explicit QtTexts(std::string language) : language_(std::move(language)) {}
  QTranslator& Translator() { return translator_; }

  // A text the loaded file lacks comes back from QTranslator as a null QString, so the result is
  // then an empty string, not `source`.
  std::string Translate(const char* context, const char* source) const override {
    const QString t = translator_.translate(context, source);
    const QByteArray utf8 = t.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
  }
  std::string Language() const override { return language_; }

 private:
  std::string language_;
  QTranslator translator_;
};

// PREFIX/share/tpx/translations for a program in PREFIX/bin (a package may update the files).
QString InstalledFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return QString();
  // Two parents up drops the program's name and its folder: /usr/bin/game gives
  // /usr/share/tpx/translations.
  const std::filesystem::path folder = self.parent_path().parent_path() / "share" / "tpx" / "translations";
  return QString::fromStdString(folder.string());
}

}  // namespace

std::unique_ptr<Texts> CreateQtTexts(const std::string& language, std::string& error) {
  auto texts = std::make_unique<QtTexts>(language);
  const QString name = QStringLiteral("tpx_") + QString::fromStdString(language);
  const QString installed = InstalledFolder();
  // QTranslator::load also tries shortened names, cutting "tpx_ja" at the underscore, so the exact
  // file must exist before it is asked. A failed load falls through to the built-in copy.
  if (!installed.isEmpty() && QFileInfo::exists(installed + QLatin1Char('/') + name + QStringLiteral(".qm")) &&
      texts->Translator().load(name, installed))
    return texts;
  const bool japanese = language == "ja";
  // Any other language leaves `data` null; `size` then holds the English length, but the null test
  // below keeps it from being used.
  const unsigned char* data = japanese ? kTpxQm_ja : language == "en" ? kTpxQm_en : nullptr;
  const unsigned long size = japanese ? kTpxQm_ja_size : kTpxQm_en_size;
  if (data && texts->Translator().load(data, static_cast<int>(size))) return texts;
  error = "the engine's " + language + " texts (" + name.toStdString() + ".qm) cannot be read";
  return nullptr;
}
