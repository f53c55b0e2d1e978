// cp932 at the Qt boundary, through the platform's conversion. A byte sequence that is not
// cp932 is shown as U+FFFD and conversion goes on after it, so a broken text never hides the
// rest of a message.
#include "qt_text.h"

#include <cstring>

#include "platform/file.h"

QString FromCp932(const char* text) {
  if (!text) return QString();
  const std::string utf8 = Cp932ToUtf8Lossy(std::string(text, std::strlen(text)), "\xEF\xBF\xBD");
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToCp932(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return Utf8ToCp932Lossy(std::string(utf8.constData(), static_cast<size_t>(utf8.size())), "?");
}
