// The examples in docs/ are real: the assembly example is exactly what the disassembler
// prints for it, and the script example compiles.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// The first ``` block after the heading.
std::string CodeBlockAfter(const std::string& doc, const std::string& heading) {
  std::string text = tpxscript::ReadWholeFile(std::string(TPX_SOURCE_DIR) + "/docs/" + doc);
  size_t at = text.find(heading);
  if (at == std::string::npos) return "";
  size_t start = text.find("```\n", at);
  size_t end = text.find("```", start + 4);
  if (start == std::string::npos || end == std::string::npos) return "";
  return text.substr(start + 4, end - start - 4);
}

TEST(DocsTest, AssemblyExampleIsWhatDisasmPrints) {
  std::string example = CodeBlockAfter("assembly.md", "## An example");
  ASSERT_FALSE(example.empty());
  std::string image = tpxscript::Assemble(example, "example.tas");
  EXPECT_EQ(tpxscript::Disassemble(image, "example.bch"), example);
}

TEST(DocsTest, ScriptLanguageExampleCompiles) {
  std::string example = CodeBlockAfter("script-language.md", "## A complete example");
  ASSERT_FALSE(example.empty());
  std::string image = tpxtest::CompileText(example);
  EXPECT_EQ(tpxtest::RoundTrip(image), image);
}

}  // namespace
