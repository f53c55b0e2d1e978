/*
 * Checks the text layer: HString, its saved form in an HByteBuffer, the exception messages and the
 * cp932 comparisons. An HString can be the shared empty string or hold a private empty one; both
 * read as "", but the difference has to survive setting, appending, copying and saving. Writing
 * and reading move the same buffer position, so the tests set it back to 0 in between.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "res/cp932.h"
#include "res/exception.h"
#include "res/heap.h"
#include "res/hstring.h"
#include "res/messages.h"

TEST(HString, SetKeepsSharedEmptyForNullAndSharedSource) {
  HString s, shared;
  // The string holds text first, so null has to bring it back to the shared empty string and not
  // merely leave it unchanged.
  s.Set("x");
  s.Set(static_cast<const char*>(nullptr));
  EXPECT_TRUE(s.IsSharedEmpty());
  s.Set("y");
  s.Set(shared);
  EXPECT_TRUE(s.IsSharedEmpty());
  s.Set("");
  EXPECT_FALSE(s.IsSharedEmpty());
  EXPECT_STREQ(s.Text(), "");
}

TEST(HString, AppendRules) {
  HString s, shared, empty;
  s.Append(static_cast<const char*>(nullptr));
  EXPECT_TRUE(s.IsSharedEmpty());
  s.Append(shared);
  EXPECT_TRUE(s.IsSharedEmpty());
  empty.Set("");
  s.Append(empty);  // a private empty copy is copied, not skipped
  EXPECT_FALSE(s.IsSharedEmpty());
  s.Append("ab");
  s.Append(shared);
  EXPECT_STREQ(s.Text(), "ab");
  HString t("cd");
  s.Append(t);
  EXPECT_STREQ(s.Text(), "abcd");
  // The argument points into the string's own storage, so the old text must still be readable
  // while the new one is built. The Set below has the same need, starting 4 bytes into "abcdabcd".
  s.Append(s.Text());  // appending its own text
  EXPECT_STREQ(s.Text(), "abcdabcd");
  s.Set(s.Text() + 4);  // setting from inside its own text
  EXPECT_STREQ(s.Text(), "abcd");
}

TEST(HString, CopyAndMove) {
  HString a("text"), shared;
  HString b(a);
  // Different pointers show that a copy has storage of its own.
  EXPECT_NE(a.Text(), b.Text());
  EXPECT_STREQ(b.Text(), "text");
  HString c(std::move(a));
  EXPECT_STREQ(c.Text(), "text");
  EXPECT_TRUE(a.IsSharedEmpty());
  c = shared;
  EXPECT_TRUE(c.IsSharedEmpty());
  c = std::move(b);
  EXPECT_STREQ(c.Text(), "text");
}

// Saved-form round trips: text, length field and how far both cursors move.
TEST(HString, WriteReadRoundTrip) {
  struct Case {
    const char* text;  // null: the shared empty string
    // The length field counts the final NUL, which is how 0 is left free for the shared empty
    // string: "" gives 1, "abc" gives 4 and two double-byte characters give 5.
    int16_t length;
  } cases[] = {{nullptr, 0}, {"", 1}, {"abc", 4}, {"\x83\x5C\x95\x5C", 5}};
  for (const Case& c : cases) {
    HString s;
    if (c.text) s.Set(c.text);
    HByteBuffer buffer;
    s.WriteString(buffer);
    const int32_t written = buffer.position;
    // The shared empty string is saved as the 2-byte length alone; "abc" takes 2 + 4 = 6 bytes.
    EXPECT_EQ(written, 2 + (c.text ? int32_t(std::strlen(c.text)) + 1 : 0));
    int16_t length;
    std::memcpy(&length, buffer.data, 2);
    EXPECT_EQ(length, c.length);
    buffer.position = 0;
    HString back;
    back.Set("old");
    back.ReadString(buffer);
    EXPECT_EQ(buffer.position, written);
    EXPECT_EQ(back.IsSharedEmpty(), c.text == nullptr);
    EXPECT_STREQ(back.Text(), c.text ? c.text : "");
  }
}

// Longer texts than the 16-bit length can hold are cut at a whole character.
TEST(HString, OverlongTextIsCutToFitTheLengthField) {
  std::string ascii(40000, 'a');
  std::string kanji;
  while (kanji.size() < 32767) kanji += "\x8A\xBF";  // 32768 bytes of double-byte characters
  // The field holds at most 32767 with the NUL, so 32766 bytes of text. After the "a" that leaves
  // 32765 bytes, an odd number, for two-byte characters; the last one would be split, so the cut
  // falls at 32765, while plain ASCII keeps 32766.
  kanji = "a" + kanji;                              // so a character straddles the limit
  for (const std::string& text : {ascii, kanji}) {
    HString s(text.c_str());
    HByteBuffer buffer;
    s.WriteString(buffer);
    buffer.position = 0;
    HString back;
    back.ReadString(buffer);
    EXPECT_LE(back.Length(), 32766);
    EXPECT_GE(back.Length(), 32765);
    EXPECT_EQ(text.compare(0, size_t(back.Length()), back.Text()), 0);
    EXPECT_EQ(buffer.position, 2 + back.Length() + 1);
  }
}

TEST(HString, DamagedSavedFormRaises) {
  // The three cases are a length of 5 with only 2 bytes left, a length that is -1 as a signed
  // 16-bit value, and a buffer that ends inside the length field itself.
  struct Case {
    std::string bytes;
  } cases[] = {{std::string("\x05\x00" "ab", 4)}, {std::string("\xFF\xFF" "ab", 4)}, {std::string("\x01", 1)}};
  for (const Case& c : cases) {
    HByteBuffer buffer;
    buffer.Write(c.bytes.data(), int32_t(c.bytes.size()));
    buffer.Resize(int32_t(c.bytes.size()));  // exactly the bytes, no slack
    buffer.position = 0;
    HString s;
    try {
      s.ReadString(buffer);
      ADD_FAILURE() << "no exception";
    } catch (HException* e) {
      EXPECT_STREQ(e->message, kMsgDataTruncated);
      delete e;
    }
  }
  // A field without its NUL gives the bytes of the field.
  HByteBuffer buffer;
  buffer.Write("\x02\x00xy", 4);
  buffer.position = 0;
  HString s;
  s.ReadString(buffer);
  EXPECT_STREQ(s.Text(), "xy");
}

TEST(HException, FormatsAndCutsAt127Bytes) {
  try {
    RaiseFileException(kMsgTooManyPacks, 16);
  } catch (HFileException* e) {
    // The message starts with its two-character number conversion, so the expected text is "16"
    // followed by the rest from offset 2.
    EXPECT_EQ(std::string(e->message), std::string("16") + (kMsgTooManyPacks + 2));
    delete e;
  }
  std::string longPath(300, 'p');
  try {
    RaiseFileException(kMsgFileOpenFailed, longPath.c_str());
  } catch (HException* e) {
    EXPECT_EQ(std::strlen(e->message), 127u);
    // The message opens with a quote, so 1 + 126 path bytes fill the 127. The closing part of the
    // message is lost.
    EXPECT_EQ(std::string(e->message), "'" + std::string(126, 'p'));
    delete e;
  }
  try {
    RaiseOutOfMemory();
  } catch (HAllocException* e) {
    EXPECT_STREQ(e->message, kMsgOutOfMemory);
    delete e;
  }
}

TEST(Cp932, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    int exact, noCase;  // signs
  } cases[] = {
      {"abc", "abc", 0, 0},
      {"ABC", "abc", -1, 0},
      {"a", "ab", -1, -1},
      {"_", "a", -1, -1},           // letters fold to lower case: '_' (0x5F) sorts before 'a'
      {"_", "A", 1, -1},
      {"\x83\x41", "\x83\x61", -1, -1},  // ア vs ヂ: trail bytes are not folded
      {"\x82\xA0", "z", 1, 1},            // unsigned bytes: double-byte after ASCII
      {"Bg/Title", "bg/title", -1, 0},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(CompareText(c.a, c.b)), c.exact) << c.a << " " << c.b;
    EXPECT_EQ(sign(CompareTextNoCase(c.a, c.b)), c.noCase) << c.a << " " << c.b;
    // Swapping the arguments must flip the sign; sorting and searching by this comparison depend
    // on it.
    EXPECT_EQ(sign(CompareTextNoCase(c.b, c.a)), -c.noCase) << c.a << " " << c.b;
  }
  EXPECT_TRUE(IsCp932LeadByte(0x81));
  EXPECT_TRUE(IsCp932LeadByte(0xFC));
  // 0xA0 and 0x5C do occur as the second byte of a character, as in 82 A0 and 95 5C, but neither
  // can start one.
  EXPECT_FALSE(IsCp932LeadByte(0xA0));
  EXPECT_FALSE(IsCp932LeadByte(0x5C));
}
