// Conversion between the UTF-8 of source texts and the cp932 bytes stored in script images.
// Source strings may mix characters with \xHH escapes (raw bytes stored as they are), so the
// conversion works one character at a time and reports the column of a character cp932 cannot
// hold. For display, cp932 bytes whose round trip through UTF-8 would not give back the same
// bytes (duplicate code points, stray lead bytes, control bytes) are shown as escapes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tpxscript {

// The cp932 bytes of one UTF-8 encoded character, or nothing when cp932 has no such character.
std::optional<std::string> CharToCp932(const std::string& utf8Char);

// The UTF-8 form of one cp932 character (one or two bytes), or nothing when the bytes do not
// form a character that converts back to exactly the same bytes.
std::optional<std::string> Cp932CharToUtf8(const std::string& cp932Char);

// Length in bytes of the UTF-8 sequence starting with byte b (1 for invalid lead bytes).
int Utf8SequenceLength(unsigned char b);

// Best-effort UTF-8 form of cp932 text for messages (unconvertible bytes become '?').
std::string Cp932ToUtf8Lossy(const std::string& cp932);

// Quoted, escaped form of exact bytes: every byte survives ParseQuoted of the result.
std::string QuoteCp932(const std::string& bytes);

}  // namespace tpxscript
