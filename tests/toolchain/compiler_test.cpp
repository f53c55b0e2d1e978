// The compiler: what code and header it produces, and the errors it reports.
#include <gtest/gtest.h>

#include "test_support.h"

using tpxtest::CodeLines;
using tpxtest::CompileError;
using tpxtest::CompileText;

namespace {

// Compiles short sources held in strings and checks the instruction listing, the decoded header
// fields or the reported error. Most code tests search the listing for a fragment, while one
// compares it whole. The error tests run from a table whose long sources are generated when the
// suite is set up. This helper wraps statements in a main without arguments, which each program
// needs.
std::string MainBody(const std::string& body) { return "function main() {\n" + body + "\n}\n"; }

struct PushCase {
  const char* literal;
  const char* code;
};

TEST(CompilerTest, IntegerPushesUseTheShortestEncoding) {
  // The pairs sit on both sides of each limit: 127 and 128, -128 and -129, 32767 and 32768.
  // 0xFFFFFFFF is taken as the 32-bit pattern of -1 and so fits a byte.
  const PushCase cases[] = {
      {"0", "PushByte 0"},           {"127", "PushByte 127"},          {"-128", "PushByte -128"},
      {"128", "PushShort 128"},      {"-129", "PushShort -129"},       {"32767", "PushShort 32767"},
      {"-32768", "PushShort -32768"}, {"32768", "PushInt 32768"},      {"-32769", "PushInt -32769"},
      {"2147483647", "PushInt 2147483647"}, {"-2147483648", "PushInt -2147483648"},
      {"0xFFFFFFFF", "PushByte -1"}, {"0x7FFF", "PushShort 32767"},
  };
  for (const PushCase& c : cases) {
    std::string code = CodeLines(CompileText(MainBody(std::string("Debmess(\"x\", ") + c.literal + ");")));
    // The line breaks around the code make it match a whole line; without them, PushByte 12 would
    // also be found in PushByte 127.
    EXPECT_NE(code.find(std::string("\n") + c.code + "\n"), std::string::npos) << c.literal << "\n" << code;
  }
}

TEST(CompilerTest, HeaderCarriesTitleScreenVariablesImportsAndExports) {
  std::string image = CompileText(
      "title \"デモ\";\nscreen 800x600;\nsystem_variables 20;\nglobal a, b, c;\n"
      "export function helper(x, y) { return x; }\n"
      "function main() { ThreadWait(5); Debmess(\"a\", helper(1, 2)); ThreadWait(6); }\n");
  tpxscript::Program p = tpxscript::DecodeImage(image, "t.bch");
  // Name fields are compared with their closing NUL, so it is added here, and the explicit lengths
  // below keep it in the string.
  EXPECT_EQ(p.titleField, std::string("\x83\x66\x83\x82", 4) + '\0');  // デモ in cp932
  EXPECT_EQ(p.screen, 1);
  EXPECT_EQ(p.gameVariables, 3);
  EXPECT_EQ(p.systemVariables, 20);
  ASSERT_EQ(p.imports.size(), 2u);  // in order of first use, each once
  EXPECT_EQ(p.imports[0].field, std::string("ThreadWait\0", 11));
  EXPECT_EQ(p.imports[0].argc, 1);
  EXPECT_EQ(p.imports[1].field, std::string("Debmess\0", 8));
  EXPECT_EQ(p.imports[1].argc, 2);
  ASSERT_EQ(p.exports.size(), 1u);
  EXPECT_EQ(p.exports[0].field, std::string("helper\0", 7));
  EXPECT_EQ(p.exports[0].argc, 2);
  EXPECT_EQ(p.exports[0].target.name, "helper");
  EXPECT_EQ(p.entry.name, "main");
  // The entry point holds main's frame entry.
  uint32_t entry = tpxtest::U32At(image, tpxtest::U32At(image, 0));
  EXPECT_EQ(static_cast<unsigned char>(image.at(entry)), 1u);  // Enter
  EXPECT_EQ(image.at(entry + 1), 0);                            // no arguments
}

TEST(CompilerTest, CodeForCallsFramesAndOperators) {
  // The assignment to g[x] fixes the order: the index is pushed first, then the value, then the
  // store. !x becomes a comparison with false, and && and || become And and Or without jumps, so
  // both sides are evaluated.
  std::string code = CodeLines(CompileText(
      "global g;\n"
      "function f(a, b) { var t = a; return t - b; }\n"
      "function main() { var x; x = f(1, 2); g[x] = !x && bit(x, 3) || x % 2; f(3, 4); }\n"));
  EXPECT_EQ(code,
            // f: arguments at fp-3 and fp-2, one local
            "Enter 2 1\nPushLocal -3\nStoreLocal 0\nPushLocal 0\nPushLocal -2\nSub\nReturnValue\n"
            // main
            "Enter 0 1\nPushByte 1\nPushByte 2\nCall func_0004\nPushResult\nStoreLocal 0\n"
            "PushLocal 0\nPushLocal 0\nPushFalse\nEqual\nPushLocal 0\nPushByte 3\nBitTest\nAnd\n"
            "PushLocal 0\nPushByte 2\nMod\nOr\nStoreGlobalElement 0\n"
            // a call as a statement does not take its result
            "PushByte 3\nPushByte 4\nCall func_0004\nReturn\n");
}

TEST(CompilerTest, LoopsBreakContinueAndAddresses) {
  std::string code = CodeLines(CompileText(
      "function worker() { }\n"
      "function main() { var i = 0; while (i < 3) { i += 1; if (i == 2) continue; if (i > 9) break; }\n"
      "  ThreadStart(1, &worker); }\n"));
  // worker is the first function and so lies at offset 4; its address is pushed as a full integer.
  EXPECT_NE(code.find("PushByte 1\nPushInt func_0004\nCallSystem ThreadStart\n"), std::string::npos) << code;
  EXPECT_NE(code.find("Jump "), std::string::npos);
  EXPECT_NE(code.find("JumpIfFalse "), std::string::npos);
}

TEST(CompilerTest, GlobalsSystemNamesConstantsAndIncludes) {
  std::string code = CodeLines(tpxtest::CompileText(
      "include \"lib.tps\";\nglobal a = 7, b;\nsystem speed = 3;\nconst LIMIT = 300;\n"
      "function main() { b = speed + LIMIT + twice(a); }\n",
      {{"lib.tps", "function twice(v) { return v * 2; }\n"}}));
  // 2 globals: system variable 3 is variable 2 + 3 = 5; a's initializer runs first in main.
  EXPECT_NE(code.find("Enter 0 0\nPushByte 7\nStoreGlobal 0\nPushGlobal 5\nPushShort 300\nAdd\nPushGlobal 0\n"),
            std::string::npos)
      << code;
}

// A null source marks a case whose text is too long to write out; Generated builds it from the
// case's name.
struct ErrorCase {
  const char* name;
  const char* source;
  const char* expected;  // the start of the message: file:line:column: text
};

// GoogleTest finds this overload by the argument's type and prints the case name in place of raw
// bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CompileErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(CompileErrorTest, NamesFileLineAndColumn) {
  const ErrorCase& c = GetParam();
  std::string error = CompileError(c.source);
  // Only the start is compared, so a message may go on after the expected text.
  EXPECT_EQ(error.substr(0, std::string(c.expected).size()), c.expected) << error;
}

// Columns count characters from 1, not bytes. In LongString the opening quote follows 26
// characters, hence column 27. TooManyLocals points at v127, the 128th local, which begins in
// column 675.
const ErrorCase kErrors[] = {
    {"UnknownFunction", "function main() {\n  var x = 1;\n  Debmes(\"a\", x);\n}\n",
     "test.tps:3:3: unknown function 'Debmes'"},
    {"WrongArgumentCountSystem", "function main() {\n    Debmess(\"a\");\n}\n",
     "test.tps:2:5: function 'Debmess' takes 2 arguments, 1 given"},
    {"WrongArgumentCountScript", "function f(a) { }\nfunction main() { f(1, 2); }\n",
     "test.tps:2:19: function 'f' takes 1 argument, 2 given"},
    {"CharacterOutsideCp932", "function main() {\n  Debmess(\"ok 한\", 1);\n}\n",
     "test.tps:2:15: character '한' cannot be stored in cp932"},
    {"CharacterOutsideCp932InTitle", "title \"x😀\";\nfunction main() { }\n",
     "test.tps:1:9: character '😀' cannot be stored in cp932"},
    {"UnknownVariable", "function main() { x = 1; }\n", "test.tps:1:19: unknown variable 'x'"},
    {"SyntaxError", "function main() {\n  if x { }\n}\n", "test.tps:2:6: '(' expected, found 'x'"},
    {"NoMain", "function f() { }\n", "test.tps:1:1: no function main"},
    {"MainWithArguments", "function main(a) { }\n", "test.tps:1:10: main takes no arguments"},
    {"BreakOutsideLoop", "function main() { break; }\n", "test.tps:1:19: break outside a loop"},
    {"NoEffect", "function main() { 1 + 2; }\n", "test.tps:1:21: this expression does nothing"},
    {"SystemFunctionRedefined", "function Rand() { }\nfunction main() { }\n",
     "test.tps:1:10: 'Rand' is a system function"},
    {"AddressOfSystemFunction", "function main() { ThreadStart(1, &Rand); }\n",
     "test.tps:1:34: 'Rand' is a system function"},
    {"BadScreen", "screen 1024x768;\nfunction main() { }\n", "test.tps:1:1: the screen is 640x480 or 800x600"},
    {"TooFewSystemVariables", "system_variables 16;\nfunction main() { }\n", "test.tps:1:1: system_variables must be 17"},
    {"LongString", nullptr, "test.tps:1:27: string of 255 bytes"},
    {"TooManyLocals", nullptr, "test.tps:1:675: too many locals in one function (at most 127)"},
    {"StackTooSmall", nullptr, "test.tps:2:10: function 'main' needs 257 stack slots"},
    {"IntegerTooLarge", "function main() { Debmess(\"a\", 2147483648); }\n", "test.tps:1:32: integer 2147483648"},
    {"UnterminatedString", "function main() {\n Debmess(\"a, 1); }\n", "test.tps:2:10: unterminated string"},
    {"MissingInclude", "include \"nope.tps\";\nfunction main() { }\n", "test.tps:1:1: cannot read 'nope.tps'"},
    {"DuplicateLocal", "function main() { var a; var a; }\n", "test.tps:1:30: local 'a' is already declared"},
};

std::string Generated(const ErrorCase& c) {
  if (c.source) return c.source;
  std::string name = c.name;
  // 255 bytes is the length that must be refused.
  if (name == "LongString") return "function main() { Debmess(\"" + std::string(255, 'a') + "\", 1); }\n";
  if (name == "TooManyLocals") {
    std::string s = "function main() { var v0";
    // Together with v0 this declares 128 locals, one more than allowed.
    for (int i = 1; i < 128; ++i) s += ", v" + std::to_string(i);
    return s + "; }\n";
  }
  // 127 locals, 126 arguments pushed and a three-deep last argument: 257 slots.
  std::string s = "function f(";
  // f takes 127 parameters to match the call below; otherwise the argument count would be an error
  // of its own.
  for (int i = 0; i < 127; ++i) s += (i ? ", a" : "a") + std::to_string(i);
  s += ") { }\nfunction main() { var v0";
  for (int i = 1; i < 127; ++i) s += ", v" + std::to_string(i);
  s += "; f(";
  for (int i = 0; i < 126; ++i) s += "1, ";
  // The parentheses force v0, v1 and v2 onto the stack together before the first Add. A plain v0 +
  // v1 + v2 would need only two slots at a time.
  return s + "v0 + (v1 + v2)); }\n";
}

std::vector<ErrorCase> ErrorCases() {
  // The cases hold plain pointers into these strings, so the vector is static to outlive the call.
  static std::vector<std::string> sources;
  std::vector<ErrorCase> out;
  // Without the reserve, growth could move short strings and leave earlier c_str() pointers
  // dangling. The space covers one pass over kErrors, so the function is to be called once.
  sources.reserve(std::size(kErrors));
  for (const ErrorCase& c : kErrors) {
    sources.push_back(Generated(c));
    out.push_back({c.name, sources.back().c_str(), c.expected});
  }
  return out;
}

// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Errors, CompileErrorTest, testing::ValuesIn(ErrorCases()),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(CompilerTest, StackCheckAcceptsAFunctionThatFits) {
  // 127 locals and a two-value expression fit easily in 256 slots.
  std::string s = "function main() { var v0";
  for (int i = 1; i < 127; ++i) s += ", v" + std::to_string(i);
  s += "; v0 = v1 + v2; }\n";
  // An empty string means that the source compiled without an error.
  EXPECT_EQ(CompileError(s), "");
}

}  // namespace
