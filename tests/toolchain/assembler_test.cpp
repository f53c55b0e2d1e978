// The assembler on its own: imports added for named system functions, and its errors.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Assembles small listings held in strings and checks the result from both sides: a good listing
// is decoded again to compare its import table and instructions, and bad ones must throw a
// ScriptError with a set position and text. Here Rand is declared by .import and so stays first
// although Debmess is called before it; Debmess and ThreadWait are added after it as they are met.
TEST(AssemblerTest, NamedSystemFunctionsAreImportedInOrderOfUse) {
  std::string image = tpxscript::Assemble(
      ".entry s\n.import Rand 0\ns: Enter 0, 0\n  PushString \"a\"\n  PushByte 1\n  CallSystem Debmess\n"
      "  CallSystem Rand\n  PushByte 5\n  CallSystem ThreadWait\n  Return\n",
      "a.tas");
  tpxscript::Program p = tpxscript::DecodeImage(image, "a.bch");
  ASSERT_EQ(p.imports.size(), 3u);
  EXPECT_EQ(tpxscript::FieldName(p.imports[0].field), "Rand");
  EXPECT_EQ(tpxscript::FieldName(p.imports[1].field), "Debmess");
  EXPECT_EQ(p.imports[1].argc, 2);
  EXPECT_EQ(tpxscript::FieldName(p.imports[2].field), "ThreadWait");
  EXPECT_EQ(tpxtest::CodeLines(image),
            "Enter 0 0\nPushString \"a\"\nPushByte 1\nCallSystem Debmess\nCallSystem Rand\nPushByte 5\n"
            "CallSystem ThreadWait\nReturn\n");
}

// The expected text is only the start of the message, so a case may leave the rest open, as the
// cp932 one does.
struct AsmErrorCase {
  std::string text;
  const char* expected;
};

TEST(AssemblerTest, ErrorsNameLineAndColumn) {
  // In the 'far' case the code starts at offset 4, PushByte takes 2 bytes and the filler 200,
  // which puts the label at 206, above the signed 8-bit limit of 127.
  const AsmErrorCase cases[] = {
      {".entry s\ns: CallSystem NoSuchThing\n", "a.tas:2:15: unknown system function 'NoSuchThing'"},
      {".entry s\ns: Jump nowhere\n", "a.tas:2:9: undefined label 'nowhere'"},
      {".entry s\ns: Nop\ns: Nop\n", "a.tas:3:1: label 's' is defined twice"},
      {".entry s\ns: Frobnicate\n", "a.tas:2:4: unknown instruction 'Frobnicate'"},
      {".entry s\ns: Enter 1\n", "a.tas:2:11: Enter needs 2 operand(s)"},
      {".entry s\ns: PushShort 40000\n", "a.tas:2:14: 40000 does not fit a signed 16-bit operand"},
      {".entry s\ns: PushString \"\xED\x95\x9C\"\n", "a.tas:2:16: character"},
      {".entry s\ns: Nop Nop\n", "a.tas:2:8: unexpected 'Nop' at end of line"},
      {"s: Nop\n", "a.tas:2:1: missing .entry directive"},
      {".entry s\ns: PushByte far\n.byte \"" + std::string(200, 'x') + "\"\nfar: Enter 0, 0\n",
       "a.tas:2:13: label 'far' is at offset 206, which does not fit a signed 8-bit operand"},
      {".entry s\n.bogus 1\ns: Nop\n", "a.tas:2:1: unknown directive '.bogus'"},
  };
  for (const AsmErrorCase& c : cases) {
    // The string stays empty if nothing is thrown, and then the comparison fails.
    std::string error;
    try {
      tpxscript::Assemble(c.text, "a.tas");
    } catch (const tpxscript::ScriptError& e) {
      error = e.what();
    }
    EXPECT_EQ(error.substr(0, std::string(c.expected).size()), c.expected) << c.text;
  }
}

}  // namespace
