#include "cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace tpxscript {

namespace {

// One conversion descriptor per direction, opened once: text is converted a character at a
// time, and opening a descriptor costs far more than converting one character.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

iconv_t Descriptor(bool toCp932) {
  thread_local Converter toCp("CP932", "UTF-8");
  thread_local Converter toUtf("UTF-8", "CP932");
  Converter& c = toCp932 ? toCp : toUtf;
  return c.ok() ? c.get() : reinterpret_cast<iconv_t>(-1);
}

// One iconv conversion of a short, complete input; nothing on any failure.
std::optional<std::string> Convert(bool toCp932, const std::string& in) {
  iconv_t cd = Descriptor(toCp932);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  std::string out(in.size() * 4 + 8, '\0');
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  bool ok = r != static_cast<size_t>(-1) && inLeft == 0;
  if (ok) ok = iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

bool IsCp932Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

int Utf8SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

std::optional<std::string> CharToCp932(const std::string& utf8Char) {
  if (utf8Char.size() == 1 && static_cast<unsigned char>(utf8Char[0]) < 0x80) return utf8Char;
  auto out = Convert(true, utf8Char);
  if (!out || out->empty()) return std::nullopt;
  return out;
}

std::optional<std::string> Cp932CharToUtf8(const std::string& cp932Char) {
  auto utf8 = Convert(false, cp932Char);
  if (!utf8 || utf8->empty()) return std::nullopt;
  auto back = CharToCp932(*utf8);
  if (!back || *back != cp932Char) return std::nullopt;
  return utf8;
}

std::string Cp932ToUtf8Lossy(const std::string& cp932) {
  std::string out;
  for (size_t i = 0; i < cp932.size();) {
    unsigned char b = cp932[i];
    size_t n = (IsCp932Lead(b) && i + 1 < cp932.size()) ? 2 : 1;
    auto u = b < 0x80 ? std::optional<std::string>(cp932.substr(i, 1)) : Cp932CharToUtf8(cp932.substr(i, n));
    out += u ? *u : "?";
    i += n;
  }
  return out;
}

std::string QuoteCp932(const std::string& bytes) {
  std::string out = "\"";
  char hex[8];
  for (size_t i = 0; i < bytes.size();) {
    unsigned char b = bytes[i];
    switch (b) {
      case '\n': out += "\\n"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\0': out += "\\0"; ++i; continue;
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      default: break;
    }
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    size_t n = (IsCp932Lead(b) && i + 1 < bytes.size()) ? 2 : 1;
    std::optional<std::string> u;
    if (b >= 0x80) u = Cp932CharToUtf8(bytes.substr(i, n));
    if (u) {
      out += *u;
      i += n;
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
      ++i;
    }
  }
  return out + "\"";
}

}  // namespace tpxscript
