// cp932 conversion through iconv. A byte sequence that is not cp932 is shown as U+FFFD and
// conversion goes on after it, so a broken text never hides the rest of a message.
#include "qt_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string Convert(const char* from, const char* to, const char* in, size_t length, const char* replacement) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in, length);
  std::vector<char> buffer(length * 4 + 16);
  char* src = const_cast<char*>(in);
  size_t left = length;
  while (left > 0) {
    char* dst = buffer.data();
    size_t room = buffer.size();
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer.data(), dst - buffer.data());
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += replacement;  // skip one undecodable byte
      ++src;
      --left;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

QString FromCp932(const char* text) {
  if (!text) return QString();
  const std::string utf8 = Convert("CP932", "UTF-8", text, std::strlen(text), "\xEF\xBF\xBD");
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToCp932(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return Convert("UTF-8", "CP932", utf8.constData(), static_cast<size_t>(utf8.size()), "?");
}
