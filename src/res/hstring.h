// HString: the owned, NUL-terminated cp932 string used for every name and text.
// One pointer wide. It designates either the shared empty string (a static NUL, never freed,
// costs no allocation) or a private exact-size copy owned by this object. A private copy may
// itself be empty; only Set, Append and WriteString tell the two kinds of empty apart, all
// other code tests the text.
#pragma once

struct HByteBuffer;

class HString {
 public:
  HString() = default;
  explicit HString(const char* text) { Set(text); }
  HString(const HString& other) { Set(other); }
  HString(HString&& other) noexcept : text_(other.text_) { other.text_ = SharedEmpty(); }
  HString& operator=(const HString& other);
  HString& operator=(HString&& other) noexcept;
  ~HString();

  // Release the private copy and designate the shared empty string; then store a private
  // copy of `text` unless it is null (an empty non-null text makes a private empty copy).
  void Set(const char* text);
  // As above; a string on the shared empty string keeps this one on the shared empty string.
  void Set(const HString& other);
  // Concatenate. Appending to the shared empty string copies the argument (nothing for null;
  // nothing for another shared empty string); otherwise a fresh private copy is made.
  void Append(const char* text);
  void Append(const HString& other);
  // Takes over `text`, a NUL-terminated buffer from std::malloc, as this string's private copy
  // (the old one released): a text built in place costs no second copy. Its strlen + 1 bytes
  // must already be counted against the memory budget (ReserveMemory), as they are given back
  // when the string lets them go.
  void Adopt(char* text);

  // Saved form: signed 16-bit length L (strlen + 1, or 0 for the shared empty string), then
  // the L bytes with the NUL. Texts longer than 32766 bytes are cut to fit (see hstring.cpp).
  void WriteString(HByteBuffer& buffer) const;
  // Reads the saved form at the buffer's position; raises HException "データが途中で終わっています"
  // when the length field or the text would lie outside the buffer.
  void ReadString(HByteBuffer& buffer);

  const char* Text() const { return text_; }
  bool IsSharedEmpty() const { return text_ == SharedEmpty(); }
  int Length() const;

 private:
  static char* SharedEmpty() { return &sharedEmpty_; }
  static inline char sharedEmpty_ = 0;  // the shared empty string; never written, never freed
  void Release();
  char* text_ = SharedEmpty();
};

static_assert(sizeof(HString) == sizeof(char*), "HString is one pointer wide");
