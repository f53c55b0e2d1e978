/*
 * Converts single characters between UTF-8 and cp932 and builds readable text from stored bytes.
 * Cp932CharToUtf8 accepts a character only if CharToCp932 turns it back into the same bytes. Both
 * display functions rely on that test: the lossy one writes '?' where it fails, and the quoting
 * one writes an escape.
 */
#include "cp932.h"

#include <cstdio>

#include "platform/file.h"
#include "res/cp932.h"

namespace tpxscript {

int Utf8SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

std::optional<std::string> CharToCp932(const std::string& utf8Char) {
  // ASCII maps to itself without asking the platform converter.
  if (utf8Char.size() == 1 && static_cast<unsigned char>(utf8Char[0]) < 0x80) return utf8Char;
  std::string out;
  if (!Utf8ToCp932(utf8Char, out) || out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> Cp932CharToUtf8(const std::string& cp932Char) {
  std::string utf8;
  if (!Cp932ToUtf8(cp932Char, utf8) || utf8.empty()) return std::nullopt;
  auto back = CharToCp932(utf8);
  if (!back || *back != cp932Char) return std::nullopt;
  return utf8;
}

// Stricter than the platform's Cp932ToUtf8Lossy, to agree with QuoteCp932: a character whose
// bytes would not come back from its UTF-8 form is unconvertible too, and an unconvertible
// character (both its bytes) becomes a single '?'.
std::string Cp932ToUtf8Lossy(const std::string& cp932) {
  std::string out;
  for (size_t i = 0; i < cp932.size();) {
    unsigned char b = cp932[i];
    // A lead byte at the very end has no partner and is handled as one byte.
    size_t n = (IsCp932LeadByte(b) && i + 1 < cp932.size()) ? 2 : 1;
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
    // Each continue moves on the outer for loop, so these bytes skip the code below.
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
    size_t n = (IsCp932LeadByte(b) && i + 1 < bytes.size()) ? 2 : 1;
    std::optional<std::string> u;
    if (b >= 0x80) u = Cp932CharToUtf8(bytes.substr(i, n));
    if (u) {
      out += *u;
      i += n;
    } else {
      // Only one byte is escaped even when a pair failed, and the next is then judged by itself:
      // if 0x81 0x20 does not convert, the result is \x81 and a space.
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
      ++i;
    }
  }
  return out + "\"";
}

}  // namespace tpxscript
