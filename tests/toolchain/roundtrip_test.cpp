// disasm then asm gives back the same bytes: for hand-written assembly covering every
// instruction, for compiled programs, for odd but well-formed layouts and for random code.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "test_support.h"

using tpxtest::RoundTrip;

namespace {

std::string ReadData(const std::string& name) {
  return tpxscript::ReadWholeFile(std::string(TPX_SOURCE_DIR) + "/tests/toolchain/data/" + name);
}

// An image assembled byte by byte, for layouts no assembler would choose.
struct RawImage {
  // Fields are kept as raw bytes and numbers with no checks, so a case can state a length, address
  // or name that does not fit the rest of the image.
  std::string code;  // from offset 4
  // Code addresses count from the start of the image, and the first four bytes hold the header
  // offset, so 4 is the first code byte.
  uint32_t entry = 4;
  int16_t gameVars = 0, sysVars = 17;
  uint8_t screen = 0, reserved = 0;
  // One NUL byte, giving a title field of length 1; clearing it gives the separate layout of
  // length 0.
  std::string title = std::string(1, '\0');
  std::vector<std::pair<int8_t, std::string>> imports;
  struct Export {
    uint32_t address;
    int8_t argc;
    std::string field;
  };
  std::vector<Export> exports;
  std::string trailing;

  // Appends the low n bytes of v, lowest byte first, and drops the rest. Put(out, 18, 4) gives 12
  // 00 00 00, and a length written with n = 1 must stay below 256 to match the bytes after it.
  static void Put(std::string& out, uint64_t v, int n) {
    for (int k = 0; k < n; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
  }
  // Writes the header offset, code, header, import table, export table and trailing bytes in that
  // order. With the default four-byte code of the odd cases the first word is 8, and the entry
  // address is stored at offset 8.
  std::string Bytes() const {
    std::string out;
    Put(out, 4 + code.size(), 4);
    out += code;
    Put(out, entry, 4);
    // Negative counts are stored as two's complement: -5 becomes 0xFFFB, written FB FF.
    Put(out, static_cast<uint16_t>(gameVars), 2);
    Put(out, static_cast<uint16_t>(sysVars), 2);
    Put(out, screen, 1);
    Put(out, reserved, 1);
    Put(out, title.size(), 1);
    out += title;
    Put(out, imports.size(), 2);
    for (const auto& [argc, field] : imports) {
      Put(out, static_cast<uint8_t>(argc), 1);
      Put(out, field.size(), 1);
      out += field;
    }
    Put(out, exports.size(), 2);
    for (const Export& e : exports) {
      Put(out, e.address, 4);
      Put(out, static_cast<uint8_t>(e.argc), 1);
      Put(out, e.field.size(), 1);
      out += e.field;
    }
    return out + trailing;
  }
};

// Takes the length explicitly because the literals hold NUL bytes, at which the plain const char*
// constructor would stop. The length has to be recounted whenever a literal changes.
std::string S(const char* bytes, size_t n) { return std::string(bytes, n); }

TEST(RoundTripTest, HandWrittenAssemblyCoversEveryInstructionAndWidth) {
  std::string image = tpxscript::Assemble(ReadData("all_opcodes.tas"), "all_opcodes.tas");
  tpxscript::Program p = tpxscript::DecodeImage(image, "all.bch");
  std::set<int> opcodes;
  std::set<tpxscript::OperandKind> kinds;
  for (const tpxscript::Item& it : p.items) {
    // Labels and raw data are items too; the opcode is read from instruction items alone.
    if (it.kind != tpxscript::Item::Kind::Instruction) continue;
    opcodes.insert(it.op->code);
    for (int k = 0; k < it.op->operandCount; ++k) kinds.insert(it.op->operands[k]);
  }
  // These count distinct values met in the listing, so losing the last use of an opcode or operand
  // kind in all_opcodes.tas fails here, and adding a new one means raising the number.
  EXPECT_EQ(opcodes.size(), 40u);
  EXPECT_EQ(kinds.size(), 6u);
  EXPECT_EQ(RoundTrip(image), image);
  // The text is stable too: disassembling the reassembled image prints the same text.
  std::string text = tpxscript::Disassemble(image, "all.bch");
  EXPECT_EQ(tpxscript::Disassemble(RoundTrip(image), "all.bch"), text);
  // Strings come out as text with escapes, raw bytes only where text would not survive.
  EXPECT_NE(text.find("PushString \"embedded\\0nul\""), std::string::npos);
  EXPECT_NE(text.find("PushString \"no terminator\" nonul"), std::string::npos);
  // Two byte pairs decode to the same character. One of them has to stay as escapes, or both would
  // reassemble to the same pair.
  EXPECT_NE(text.find("\"\xEF\xBF\xA2 and \\xEE\\xF9 are one"), std::string::npos);  // ￢ and its duplicate
  // As an IEEE single this is a NaN with a low payload bit set, which decimal text would not
  // carry, so the bits are shown in hex.
  EXPECT_NE(text.find("PushFloat #0x7FC00001"), std::string::npos);
  EXPECT_NE(text.find("PushInt helper"), std::string::npos);
  EXPECT_NE(text.find(".byte 0xFF, 0x28, 0x80"), std::string::npos);
}

TEST(RoundTripTest, CompiledProgramsComeBackIdentical) {
  const char* sources[] = {
      "function main() { }\n",
      "title \"ゲーム\";\nscreen 800x600;\nglobal a, b;\nsystem cfg = 16;\n"
      "export function f(x) { var i = 0; while (i < x) { i += 1; if (i == 2) continue; } return i; }\n"
      "function g() { Debmess(\"g\", 1.25); }\n"
      "function main() { a[1] = f(3) + -7; b = \"x\" + \"y\"; cfg = 1; ThreadStart(2, &g); ThreadWait(16);"
      " if (a[1] >= 0 || !b) { Debmess(\"t\", true); } else { Debmess(\"f\", false); } }\n",
  };
  for (const char* src : sources) {
    std::string image = tpxtest::CompileText(src);
    // CompileText makes the same check itself, so a broken round trip is reported there as well.
    EXPECT_EQ(RoundTrip(image), image) << src;
  }
}

struct OddCase {
  const char* name;
  RawImage image;
};

std::vector<OddCase> OddCases() {
  std::vector<OddCase> out;
  RawImage base;
  base.code = S("\x01\x00\x00\x04", 4);  // Enter 0 0; Return
  base.imports = {{2, S("Debmess\0", 8)}};
  // Each case edits its own copy of base, so changes do not leak from one case to the next.
  auto add = [&](const char* name, auto edit) {
    RawImage r = base;
    edit(r);
    out.push_back({name, r});
  };
  add("Plain", [](RawImage&) {});
  // With no code the header offset is 4 as well, so the entry points exactly at the end of the
  // code area.
  add("EmptyCode", [](RawImage& r) { r.code.clear(); r.entry = 4; });
  add("UndecodableBytes", [](RawImage& r) { r.code += S("\xFF\x28\x00\x80", 4); });
  add("InstructionCutByHeader", [](RawImage& r) { r.code += S("\x0A\x01\x02", 3); });  // PushInt, 2 of 4 bytes
  // The length byte says 9 but three bytes of code are left. The literal is split because "abc"
  // are hex digits and would otherwise be read as part of the \x09 escape.
  add("StringRunsIntoHeader", [](RawImage& r) { r.code += S("\x0E\x09" "abc", 5); });
  add("JumpIntoAnInstruction", [](RawImage& r) {
    // Jump to offset 13, the second byte of the PushInt at 12: the PushInt's first byte is data.
    r.code = S("\x01\x00\x00\x06\x0D\x00\x00\x00\x0A\x04\x04\x04\x04\x04", 14);
  });
  // The Jump opcode is at offset 7 and its operand at 8 to 11, so target 11 is the operand's own
  // last byte.
  add("JumpIntoItsOwnOperand", [](RawImage& r) {
    r.code = S("\x01\x00\x00\x06\x0B\x00\x00\x00\x0A\x04\x04\x04\x04\x04", 14);
  });
  add("CallIntoData", [](RawImage& r) { r.code = S("\x01\x00\x00\x02\x0C\x00\x00\x00\x04\xFF\xFF\xFF\x01\x00\x00\x04", 16); });
  add("TitleEmptyField", [](RawImage& r) { r.title.clear(); });
  add("TitleJunkAfterNul", [](RawImage& r) { r.title = S("T\0junk\0\xFF", 8); });
  add("TitleWithoutNul", [](RawImage& r) { r.title = "abc"; });
  add("TitleUndecodable", [](RawImage& r) { r.title = S("\x81\x7F\xA0\xFD\0", 5); });
  add("ScreenByteTwoAndReserved", [](RawImage& r) { r.screen = 2; r.reserved = 0x5A; });
  add("NegativeCounts", [](RawImage& r) { r.gameVars = -5; r.sysVars = -1; });
  add("ImportOddNames", [](RawImage& r) {
    // In turn: a name without its NUL, an empty name with a negative argument count, a name with a
    // space and a byte after the NUL, and the first name again, this time with its NUL.
    r.imports = {{2, S("Debmess", 7)}, {-3, S("", 0)}, {1, S("Th read\0x", 9)}, {2, S("Debmess\0", 8)}};
    // The table has entries 0 to 3, so 9 and -1 name no import and must still come back as the
    // same two bytes. Entries 3 and 0 differ only in the closing NUL.
    r.code += S("\x03\x03\x00\x03\x00\x00\x03\x09\x00\x03\xFF\xFF", 12);  // CallSystem 3, 0, 9, -1
  });
  add("DuplicateImportFirstUsed", [](RawImage& r) {
    // The entries are identical and are called by index 1, then 0. The name alone cannot tell them
    // apart, so the listing has to keep the index in some other way.
    r.imports = {{2, S("Debmess\0", 8)}, {2, S("Debmess\0", 8)}};
    r.code += S("\x03\x01\x00\x03\x00\x00", 6);
  });
  add("ExportsOddAndOutside", [](RawImage& r) {
    // Address 5 falls inside the Enter at 4 to 6, 0x100 lies past the four bytes of code, and the
    // last export repeats the first in full.
    r.exports = {{4, 0, S("main\0", 5)}, {5, 1, S("mid\0", 4)}, {0x100, -1, S("far", 3)}, {4, 0, S("main\0", 5)}};
  });
  add("EntryOutsideCode", [](RawImage& r) { r.entry = 0xFFFFFFF0; });
  add("TrailingBytes", [](RawImage& r) { r.trailing = S("\0\x01tail", 6); });
  add("ThreadStartLabelAsByte", [](RawImage& r) {
    // PushByte 1; PushByte 12; CallSystem ThreadStart; Return; then a function at 12.
    r.imports = {{2, S("ThreadStart\0", 12)}};
    r.code = S("\x01\x00\x00\x0C\x01\x0C\x0C\x03\x00\x00\x04\x00\x01\x00\x00\x04", 16);
    r.code = r.code.substr(0, 3) + S("\x0C\x01\x0C\x0D\x03\x00\x00\x04\x01\x00\x00\x04", 12);
  });
  return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of OddCase.
// It prints the case name in place of a dump of the object's bytes.
void PrintTo(const OddCase& c, std::ostream* os) { *os << c.name; }

class OddLayoutTest : public testing::TestWithParam<OddCase> {};

TEST_P(OddLayoutTest, ComesBackIdentical) {
  std::string image = GetParam().image.Bytes();
  EXPECT_EQ(RoundTrip(image), image) << tpxscript::Disassemble(image, "odd.bch");
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so the
// names given in OddCases have to keep to that.
INSTANTIATE_TEST_SUITE_P(Layouts, OddLayoutTest, testing::ValuesIn(OddCases()),
                         [](const testing::TestParamInfo<OddCase>& info) { return std::string(info.param.name); });

TEST(RoundTripTest, JumpIntoAnInstructionKeepsItsLabel) {
  RawImage r;
  r.code = S("\x01\x00\x00\x06\x0D\x00\x00\x00\x0A\x04\x04\x04\x04\x04", 14);
  // A listing made of .byte lines alone would also round-trip, so the text itself is checked: the
  // target 13 appears as L_000D, and the PushInt opcode before it as data.
  std::string text = tpxscript::Disassemble(r.Bytes(), "j.bch");
  EXPECT_NE(text.find("Jump L_000D"), std::string::npos) << text;
  EXPECT_NE(text.find(".byte 0x0A"), std::string::npos) << text;
}

TEST(RoundTripTest, RandomCodeComesBackIdentical) {
  // The fixed seed makes mt19937 give the same sequence on every run, so a case number in a
  // failure message can be reproduced. Adding or removing an rng() call changes the cases after
  // it.
  std::mt19937 rng(12345);
  for (int n = 0; n < 400; ++n) {
    RawImage r;
    int len = static_cast<int>(rng() % 200);
    for (int i = 0; i < len; ++i) {
      // Mostly opcode-sized bytes so that long runs decode, with targets often inside the code.
      uint32_t v = rng() % 4 ? rng() % 42 : rng() % 256;
      r.code += static_cast<char>(v);
    }
    // Reaches past the code on purpose: with len 10 the code covers 4 to 13 while the entry can be
    // 4 to 21. A len of 0 is possible too.
    r.entry = 4 + rng() % (len + 8);
    r.imports = {{2, S("ThreadStart\0", 12)}, {2, S("Debmess\0", 8)}};
    if (rng() % 2) r.exports.push_back({static_cast<uint32_t>(4 + rng() % (len + 4)), 0, S("e\0", 2)});
    std::string image = r.Bytes();
    ASSERT_EQ(RoundTrip(image), image) << "case " << n << "\n" << tpxscript::Disassemble(image, "r.bch");
  }
}

TEST(RoundTripTest, MalformedImagesAreRefused) {
  RawImage r;
  std::string good = r.Bytes();
  std::string badHeader = good;
  // Replaces the low byte of the offset, turning 4 into 127, while the whole image is 20 bytes
  // long.
  badHeader[0] = '\x7F';  // header offset beyond the end
  // Drops the high byte of the export count, the last field of this image, so the cut falls inside
  // a two-byte number.
  std::string cut = good.substr(0, good.size() - 1);
  // The third image is too short even for the four-byte header offset.
  for (const std::string& bad : {badHeader, cut, std::string("\x02\0\0", 3)}) {
    try {
      tpxscript::DecodeImage(bad, "bad.bch");
      // Reached when DecodeImage returns normally; it records the failure and the loop goes on to
      // the next image.
      ADD_FAILURE() << "accepted a malformed image";
    } catch (const tpxscript::ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find("bad.bch: not a well-formed script image"), std::string::npos) << e.what();
    }
  }
}

// Instruction index of every code target, so two layouts of one program can be compared.
std::vector<int> TargetIndices(const std::string& image) {
  tpxscript::Program p = tpxscript::DecodeImage(image, "x.bch");
  std::map<std::string, int> labelIndex;
  int index = 0;
  for (const tpxscript::Item& it : p.items) {
    // A label gets the number of instructions before it, that is, the index of the one that
    // follows. Labels at the same place share an index, and raw data does not count.
    if (it.kind == tpxscript::Item::Kind::Label) labelIndex[it.label] = index;
    if (it.kind == tpxscript::Item::Kind::Instruction) ++index;
  }
  std::vector<int> out;
  // CallSystem is left out because its operand picks an entry of the import table, not a place in
  // the code.
  for (const tpxscript::Item& it : p.items)
    if (it.kind == tpxscript::Item::Kind::Instruction && std::string(it.op->name) != "CallSystem")
      for (const tpxscript::Operand& o : it.operands)
        if (o.kind == tpxscript::Operand::Kind::Label) out.push_back(labelIndex.at(o.name));
  // The entry and then the exports follow the operands in a fixed order, so two results can be
  // compared element by element. A target without a label makes at() throw.
  out.push_back(labelIndex.at(p.entry.name));
  for (const tpxscript::ExportDef& e : p.exports) out.push_back(labelIndex.at(e.target.name));
  return out;
}

TEST(RoundTripTest, LongerStringMovesEveryTarget) {
  std::string image = tpxtest::CompileText(
      "function w() { Debmess(\"w\", 1); }\n"
      "export function f(n) { if (n < 1) return 0; return f(n - 1) + 1; }\n"
      "function main() { Debmess(\"short\", f(3)); ThreadStart(1, &w); var i = 0;"
      " while (i < 3) { i += 1; } Debmess(\"end\", i); }\n");
  std::string text = tpxscript::Disassemble(image, "x.bch");
  size_t at = text.find("\"short\"");
  ASSERT_NE(at, std::string::npos);
  // The 7 covers the five letters and both quotes, so the replacement brings its own quotes.
  text.replace(at, 7, "\"a much longer string than before\"");
  std::string edited = tpxscript::Assemble(text, "x.tas");
  // The new text has 32 characters and the old one 5, hence 27. An exact match also shows that the
  // rest of the image kept its size.
  EXPECT_EQ(edited.size(), image.size() + 27);
  // Addresses after the string have moved by 27 bytes, but each must still lead to the same
  // instruction.
  EXPECT_EQ(TargetIndices(edited), TargetIndices(image));
}

}  // namespace
