// What the toolchain says about a script before it runs: where each string constant goes (the
// trace the PO comments, the compiler's warnings and `game check` share), the compiler's
// warnings and errors with their positions, the hints for forms the language does not have,
// the line table, and the page limit a translation is checked against.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/const_trace.h"
#include "script/line_table.h"
#include "script/tpx_toolchain.h"
#include "script_strings.h"
#include "test_support.h"

namespace {

using namespace tpxscript;

// Compiles short scripts in memory and checks what is said about them. The trace tests decode the
// compiled image and follow each string to the calls that receive it; the warning and hint tests
// compare messages with their line and column. The line table tests map code offsets back to the
// source and read the table again from text. The last tests export the strings as a PO catalog,
// alter it and import it, watching stderr for complaints. Most of them are tables of cases, each
// run as a test of its own.
CompiledScript Compile(const std::string& source) {
  // The reader for other files throws for whatever path it is asked, so a source given here must
  // stand alone.
  return CompileScript(source, "test.tps", [](const std::string& path) -> std::string {
    throw ScriptError("cannot read '" + path + "': no such file");
  });
}

// The receivers of the constant `text` in the compiled source, as ReceiverNames gives them.
std::string ReceiversOf(const std::string& source, const std::string& text) {
  const std::string image = Compile(source).image;
  // Gives the first constant with this text, so a test source should hold the text it asks about
  // only once.
  for (const StringConstant& c : TraceStringConstants(DecodeImage(image, "test.bch")))
    if (c.text == text) return ReceiverNames(c);
  // Differs from the empty string, which means that the constant was found but no system function
  // receives it; a misspelt text thus cannot pass as a case without receivers.
  return "(no such constant)";
}

struct TraceCase {
  const char* name;
  const char* source;
  const char* text;
  // Joined with a comma and a space when there are several, as in "TextTest, TextPrint"; empty
  // when the string reaches no system function.
  const char* receivers;
};

// GoogleTest finds this by the argument's type and prints the case name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class TraceTest : public testing::TestWithParam<TraceCase> {};

TEST_P(TraceTest, NamesTheSystemFunctionThatReceivesTheString) {
  // The whole list must match, so a receiver too many fails as surely as a missing one.
  EXPECT_EQ(ReceiversOf(GetParam().source, GetParam().text), GetParam().receivers);
}

// The nearest call is a decoy in every case: the string reaches another one.
const TraceCase kTraces[] = {
    {"DirectArgument", "function main() { TextPrint(0, \"hi\"); ColorSet(1, 2, 3, 4, 5); }", "hi", "TextPrint"},
    {"GlobalArrayThenParameter",
     "global m;\n"
     "function show(s) { ColorSet(1, 2, 3, 4, 5); TextPrint(0, s); }\n"
     "function main() { m[0] = \"hello\"; ColorSet(1, 2, 3, 4, 5); show(m[0]); }",
     "hello", "TextPrint"},
    {"LocalVariable", "function main() { var t = \"x\"; ColorSet(1, 2, 3, 4, 5); Debmess(t, 0); }", "x", "Debmess"},
    {"ReturnValue", "function pic() { return \"cg/a\"; }\nfunction main() { GraphLoad(0, pic()); }", "cg/a",
     "GraphLoad"},
    {"ConcatenationAsArgument", "function main() { GraphLoad(0, \"fx/spark\" + IntToText(1, 1)); }", "fx/spark",
     "GraphLoad"},
    {"TwoReceivers", "function main() { var t = \"m\"; TextTest(t); TextPrint(0, t); }", "m", "TextTest, TextPrint"},
    // A concatenation stored away is another text: its parts are not followed further.
    {"StoredConcatenationIsNotFollowed", "function main() { var t = \"a\" + IntToText(1, 1); TextPrint(0, t); }", "a",
     ""},
    {"ComparedOnly", "function main() { var t = 1; if (t == \"z\") { Rand(); } }", "z", ""},
};

// The first part of a concatenation is what the argument starts with; a later part is not.
TEST(Trace, TellsTheFirstPartOfAConcatenationFromALaterOne) {
  const std::string image = Compile("function main() { GraphLoad(0, \"fx/\" + IntToText(1, 1) + \"_a\"); }").image;
  // Counts the constants visited, since a trace that found nothing would otherwise pass with the
  // loop never entered.
  int seen = 0;
  for (const StringConstant& c : TraceStringConstants(DecodeImage(image, "test.bch"))) {
    // Must hold before receivers[0] is read below, so it stops the test instead of only noting the
    // failure.
    ASSERT_EQ(c.receivers.size(), 1u) << c.text;
    EXPECT_TRUE(c.receivers[0].concatenated);
    // True for "fx/", which begins the argument, and false for "_a", which comes after the number.
    EXPECT_EQ(c.receivers[0].prefix, c.text == "fx/") << c.text;
    // Arguments count from 0, so 1 is the path after the slot number of GraphLoad.
    EXPECT_EQ(c.receivers[0].argument, 1);
    ++seen;
  }
  EXPECT_EQ(seen, 2);
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Trace, TraceTest, testing::ValuesIn(kTraces),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- warnings and errors -----------------------------------------------------------------------

struct WarningCase {
  const char* name;
  const char* source;  // the body of main
  const char* warning; // the expected warning's start; "" for none
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class WarningTest : public testing::TestWithParam<WarningCase> {};

// Wraps the case's source in a main below a first line of two long constants, compiles it and
// expects either no warning or exactly one with the given start.
TEST_P(WarningTest, NamesFileLineAndColumn) {
  const WarningCase& c = GetParam();
  // Line 1: LONG, 200 bytes, and REST, 111 bytes; main's body starts on line 3.
  const CompiledScript out = Compile("const LONG = \"" + std::string(200, 'a') + "\"; const REST = \"" +
                                     std::string(111, 'b') + "\";\nfunction main() {\n" + c.source + "\n}\n");
  // An empty expectation means that the script must compile without any warning; these cases guard
  // the limits from the allowed side.
  if (!*c.warning) {
    EXPECT_TRUE(out.warnings.empty()) << out.warnings[0];
    return;
  }
  // The message is built only when the count is not 1: either there are none, or at least two and
  // warnings[1] exists. Stopping here also protects the read of warnings[0] below.
  ASSERT_EQ(out.warnings.size(), 1u) << (out.warnings.empty() ? "no warning" : out.warnings[1]);
  // Only the start is compared, so a case may leave out the end of a long message but not the
  // position in front of it.
  EXPECT_EQ(out.warnings[0].substr(0, std::string(c.warning).size()), c.warning) << out.warnings[0];
}

const WarningCase kWarnings[] = {
    {"ControlCharacterInAPrint", "  TextPrint(0, \"one\\ntwo\");",
     "test.tps:3:16: warning: the text given to TextPrint holds a control character (\\n, 0x0A), which draws as a "
     "box; the line break of a message is ~"},
    {"ControlCharacterThroughAVariable", "  var t = \"tab\\there\";\n  TextPrint(0, t);",
     "test.tps:3:11: warning: the text given to TextPrint holds a control character (\\t, 0x09)"},
    {"LineBreakIsFine", "  TextPrint(0, \"one~two\");", ""},
    {"PrintOver511Bytes", "  TextPrint(0, LONG + LONG + LONG);",
     "test.tps:3:16: warning: the text given to TextPrint is 600 bytes; TextPrint takes at most 511"},
    {"PrintOf511BytesIsFine", "  TextPrint(0, LONG + LONG + REST);", ""},
    {"CommentOver16Bytes", "  SaveName(\"scene\", \"seventeen bytes!!\");",
     "test.tps:3:21: warning: the save comment \"seventeen bytes!!\" is 17 bytes; a save file keeps 16"},
    {"CaptionOver24BytesThroughAVariable", "  var c = \"twenty-five bytes caption\";\n  SaveName(c, \"ok\");",
     "test.tps:3:11: warning: the save caption \"twenty-five bytes caption\" is 25 bytes; a save file keeps 24"},
    {"CaptionOf24BytesIsFine", "  SaveName(\"twenty-four byte caption\", \"sixteen bytes!!!\");", ""},
    {"AbsoluteRequest", "  GraphLoad(0, \"/bg/room\");",
     "test.tps:3:16: warning: GraphLoad \"/bg/room\": an absolute path"},
    {"RequestLeavingTheFolder", "  PartsLoad(0, \"cg/../../x\");",
     "test.tps:3:16: warning: PartsLoad \"cg/../../x\": a '..' component would leave the game folder"},
    {"PngRequest", "  GraphLoad(0, \"bg/room.png\");",
     "test.tps:3:16: warning: GraphLoad \"bg/room.png\": a .png file is not visual data"},
    {"MaskRequest", "  Dissolve(500, \"mask/wipe.bmp\", true, 0, 0, 0, 0);",
     "test.tps:3:17: warning: Dissolve \"mask/wipe.bmp\": a .bmp file is not visual data"},
    {"CompressedSoundForSoundLoad", "  SoundLoad(0, \"se/click.ogg\");",
     "test.tps:3:16: warning: SoundLoad \"se/click.ogg\": SoundLoad reads RIFF/WAVE data"},
    {"GoodRequests", "  GraphLoad(0, \"bg/room\");\n  SoundLoad(0, \"se/click\");\n  AudioLoad(0, \"bgm/theme.ogg\");", ""},
};

INSTANTIATE_TEST_SUITE_P(Compiler, WarningTest, testing::ValuesIn(kWarnings),
                         [](const auto& info) { return std::string(info.param.name); });

// The same caption is only a warning when it comes through a variable, as in the table above;
// written directly as the argument it stops the compilation. The whole message is compared here,
// including the position after two spaces and "SaveName(", column 12.
TEST(CompilerErrors, AConstantCaptionOver24BytesIsAnError) {
  EXPECT_EQ(tpxtest::CompileError("function main() {\n  SaveName(\"twenty-five bytes caption\", \"c\");\n}\n"),
            "test.tps:2:12: the save caption \"twenty-five bytes caption\" is 25 bytes; a save file keeps 24, the save "
            "list cuts it there (also inside a character)");
}

struct HintCase {
  const char* name;
  const char* body;
  // The start of the message, position included; the rest may be left out.
  const char* error;
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class HintTest : public testing::TestWithParam<HintCase> {};

// Each body is a form that does not compile; the test checks that the error names the missing form
// and points at the place where it shows.
TEST_P(HintTest, SaysWhatIsSupportedInstead) {
  const HintCase& c = GetParam();
  // The three lines put in front decide the line numbers in the table, so a line added here would
  // shift the expected positions of all cases.
  const std::string error =
      tpxtest::CompileError(std::string("global a;\nfunction f() { return 1; }\nfunction main() {\n") + c.body + "\n}\n");
  EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
}

const HintCase kHints[] = {
    {"ElementOfAnElement", "  a[1][2] = 3;",
     "test.tps:4:7: an element of an element (a[i][j]) is not supported, only a variable can be indexed: copy the "
     "element into a variable first (var row = a[i]; row[j]) or use one key (a[i * W + j])"},
    {"ElementOfAnElementRead", "  Debmess(\"x\", a[1][2]);", "test.tps:4:20: an element of an element"},
    {"IndexedCall", "  Debmess(\"x\", f()[0]);", "test.tps:4:19: only a variable can be indexed"},
    {"ArrayLiteral", "  a = [1, 2];", "test.tps:4:7: there are no array literals"},
    {"Increment", "  var i = 0;\n  i++;", "test.tps:5:5: there is no ++: write x += 1"},
    {"ChainedAssignment", "  var b;\n  a = b = 1;", "test.tps:5:9: an assignment is a statement, not a value"},
    {"TwoKeys", "  a[1, 2] = 3;", "test.tps:4:6: an element has one key"},
    {"BitwiseAnd", "  var b = 1 & 2;", "test.tps:4:13: there are no bitwise operators"},
    {"Conditional", "  var b = 1 ? 2 : 3;", "test.tps:4:13: unexpected character '?': there is no ?: operator"},
    {"Member", "  var b = a.length;", "test.tps:4:12: unexpected character '.': there are no members or methods"},
    // A plain slip keeps the plain message.
    {"MissingSemicolon", "  var b = 1\n  Rand();", "test.tps:5:3: ';' expected, found 'Rand'"},
};

INSTANTIATE_TEST_SUITE_P(Parser, HintTest, testing::ValuesIn(kHints),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the line table ------------------------------------------------------------------------

TEST(LineTable, MapsCodeOffsetsToTheSourceLineAndFunction) {
  const CompiledScript out = Compile("function load() {\n  GraphLoad(0, \"bg/room\");\n}\nfunction main() {\n  load();\n}\n");
  const Program p = DecodeImage(out.image, "test.bch");
  // Runs parallel to p.items: entry i is the code offset of item i.
  const std::vector<uint32_t> offsets = ItemOffsets(p);
  // Zero stands for not found, which the assertion after the loop relies on.
  uint32_t call = 0;
  for (size_t i = 0; i < p.items.size(); ++i)
    if (p.items[i].kind == Item::Kind::Instruction && std::string(p.items[i].op->name) == "CallSystem") call = offsets[i];
  ASSERT_NE(call, 0u);
  EXPECT_EQ(DescribeSourcePlace(out.lines, call), "at test.tps:2 in load");

  // Written and read back; refused for another image and when malformed, never half-used.
  HLineTable back;
  std::string why;
  const auto* bytes = reinterpret_cast<const uint8_t*>(out.image.data());
  // Parse gets the image beside the text, because a table is accepted only for the image it was
  // made for.
  ASSERT_TRUE(back.Parse(out.lines.Format(), bytes, out.image.size(), why)) << why;
  EXPECT_EQ(DescribeSourcePlace(back, call), "at test.tps:2 in load");
  std::string crlf;
  // Turns each line end into CR LF, as an editor or a checkout may do; the table must read the
  // same.
  for (char ch : out.lines.Format()) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  ASSERT_TRUE(back.Parse(crlf, bytes, out.image.size(), why)) << why;
  EXPECT_EQ(DescribeSourcePlace(back, call), "at test.tps:2 in load");
  std::string other = out.image;
  // Flips one bit and keeps the size, so the mismatch can only be noticed from the contents.
  other[5] ^= 1;
  EXPECT_FALSE(back.Parse(out.lines.Format(), reinterpret_cast<const uint8_t*>(other.data()), other.size(), why));
  EXPECT_EQ(why, "made for another build of the script image");
  // The object held a good table until now. A refused one must clear it, or the places of the
  // earlier image would be reported for this one.
  EXPECT_TRUE(back.Empty());
  // In turn: no text at all, another number in the first line, a row without any file or function
  // line before it, rows whose first number falls from 9 to 4, and a row with a negative number.
  const char* const kBad[] = {"", "tpx-lines 2\n", "tpx-lines 1\nimage 1 0\n4 0 1 1 0\n",
                              "tpx-lines 1\nimage 1 0\nfile 0 a\nfunction 0 f\n9 0 1 1 0\n4 0 1 1 0\n",
                              "tpx-lines 1\nimage 1 0\nfile 0 a\nfunction 0 f\n4 0 -1 1 0\n"};
  for (const char* bad : kBad) {
    EXPECT_FALSE(back.Parse(bad, bytes, 1, why)) << bad;
    EXPECT_TRUE(back.Empty());
  }
}

TEST(LineTable, DisassemblyShowsTheSourceLinesAndStillAssemblesToTheSameBytes) {
  const CompiledScript out = Compile("function main() {\n  Debmess(\"a\", 1);\n  ThreadExit(0);\n}\n");
  const std::string text = PrintProgram(DecodeImage(out.image, "test.bch"), &out.lines);
  // The searched text spans the line break, so the source line has to stand directly above the
  // first instruction compiled from it.
  EXPECT_NE(text.find("    ; test.tps:2\n    PushString"), std::string::npos) << text;
  EXPECT_NE(text.find("    ; test.tps:3\n"), std::string::npos) << text;
  // The added source lines are comments to the assembler, so a listing with them gives the same
  // image byte for byte.
  EXPECT_EQ(Assemble(text, "test.tas"), out.image);
}

// ---- translations and the page ---------------------------------------------------------------

TEST(StringsImport, WarnsOfAPrintedTranslationLongerThanAPageAndRefusesWithStrict) {
  const CompiledScript out =
      Compile("function main() {\n  TextPrint(0, \"短い\");\n  Debmess(\"label\", 0);\n}\n");
  // Both msgstr fields are still empty in the export, which is what the replacements below search
  // for.
  const std::string po = ExportStrings(out.image, "game.bch", &out.lines);
  // Both strings get the same 135-glyph translation; only the printed one is over a page.
  std::string translated = po;
  // 135 is 7 over the 128 glyphs a page holds.
  const std::string longText(135, 'x');
  for (const char* original : {"msgid \"短い\"\nmsgstr \"\"", "msgid \"label\"\nmsgstr \"\""}) {
    const size_t at = translated.find(original);
    // A changed export format stops the test here with the catalog shown, before replace is called
    // with a position that does not exist.
    ASSERT_NE(at, std::string::npos) << po;
    // Drops the last two characters of the searched text, the empty pair of quotes, and puts the
    // translation in quotes in their place.
    translated.replace(at, std::string(original).size(),
                       std::string(original).substr(0, std::string(original).size() - 2) + "\"" + longText + "\"");
  }
  testing::internal::CaptureStderr();
  const std::string image = ImportStrings(out.image, "game.bch", translated, "en.po");
  const std::string said = testing::internal::GetCapturedStderr();
  // Without strict mode a text over the page is only reported; the translations are still written
  // into the image.
  EXPECT_NE(image, out.image);
  EXPECT_NE(said.find("warning: entry 0x"), std::string::npos) << said;
  EXPECT_NE(said.find("(\"短い\"): the translation prints 135 glyphs; a page of TextPrint holds 128"), std::string::npos)
      << said;
  // The label goes to Debmess, which prints no page, so the same 135 glyphs must not be mentioned
  // for it.
  EXPECT_EQ(said.find("label"), std::string::npos) << said;

  // 128 glyphs and line breaks are within the page.
  std::string fits = po;
  // 64 + 64 glyphs are exactly the 128 of a page. The two ~ between them are line breaks and must
  // not count, or the text would come to 130.
  fits.replace(fits.find("msgid \"短い\"\nmsgstr \"\""), std::string("msgid \"短い\"\nmsgstr \"\"").size(),
               "msgid \"短い\"\nmsgstr \"" + std::string(64, 'y') + "~~" + std::string(64, 'z') + "\"");
  testing::internal::CaptureStderr();
  ImportStrings(out.image, "game.bch", fits, "en.po");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  testing::internal::CaptureStderr();
  // The call has to throw, so returning is marked as a failure. The capture begun above stays open
  // through the exception and is closed by the last line of the test.
  try {
    ImportStrings(out.image, "game.bch", translated, "en.po", true);
    ADD_FAILURE() << "--strict accepted a text over a page";
  } catch (const ScriptError& e) {
    // The count is 1 although two texts are over the length, since the one for Debmess is not
    // measured against a page.
    EXPECT_STREQ(e.what(), "en.po: 1 translated text longer than a page; nothing written (--strict)");
  }
  // The entry is still named on stderr, now as an error where the plain import says warning.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("error: entry 0x"), std::string::npos);
}

}  // namespace

namespace {

// The PO comments of an image without a line table: an exported function by its name, the
// others by their offset, each string by the function that receives it (not the nearest call).
TEST(StringsExport, NamesExportedFunctionsAndTheReceiverWithoutALineTable) {
  // The string is stored in show and printed in say, with ColorSet as the nearest call in both.
  // The comment must therefore name the function that holds the constant together with a receiver
  // in another function.
  const std::string image = Compile(
                                "global m;\n"
                                "export function show() { m[0] = \"hi\"; ColorSet(1, 2, 3, 4, 5); }\n"
                                "function say() { ColorSet(1, 2, 3, 4, 5); TextPrint(0, m[0]); }\n"
                                "function main() { show(); say(); Debmess(\"done\", 0); }\n")
                                .image;
  const std::string po = ExportStrings(image, "game.bch");
  EXPECT_NE(po.find("#. in show, used by TextPrint\n#: game.bch:"), std::string::npos) << po;
  EXPECT_NE(po.find("#. in main, used by Debmess\n"), std::string::npos) << po;
  // ColorSet receives no string, so it must not turn up anywhere in the catalog.
  EXPECT_EQ(po.find("ColorSet"), std::string::npos) << po;
}

}  // namespace
