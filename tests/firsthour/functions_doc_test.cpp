// docs/functions.md is kept true: every system function of the export table has its own entry
// with its exact argument count, no entry names a function the engine does not have, every
// family's example compiles, and every --input event name is listed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "script/tpx_toolchain.h"

namespace {

// A file that cannot be opened yields an empty string rather than an error, so the callers have to
// notice that themselves.
std::string Doc() {
  std::ifstream in(std::string(TPX_SOURCE_DIR) + "/docs/functions.md");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, int> ExportTable() {
  std::map<std::string, int> table;
// Each TPX_SYSFUNC line of the included list becomes one assignment into the table. A name listed
// twice would keep only its last count and leave the table one short.
#define TPX_SYSFUNC(name, argc) table[#name] = argc;
#include "script/system_functions.def"
#undef TPX_SYSFUNC
  return table;
}

TEST(FunctionsDoc, EveryExportHasItsEntryWithItsArgumentCount) {
  const std::string doc = Doc();
  ASSERT_FALSE(doc.empty());
  const std::map<std::string, int> table = ExportTable();
  // The total is fixed here, so adding or removing an export means changing this number as well as
  // the document.
  ASSERT_EQ(table.size(), 130u);
  std::map<std::string, int> documented;
  // "### Name\n\n*N argument(s)*"
  for (size_t at = doc.find("\n### "); at != std::string::npos; at = doc.find("\n### ", at + 1)) {
    const size_t line = doc.find('\n', at + 1);
    const std::string name = doc.substr(at + 5, line - at - 5);
    // The heading's newline, a blank line and the asterisk take three characters, so the count
    // starts at line + 3; for "*2 argument(s)*" atoi reads 2 and stops at the space.
    ASSERT_EQ(doc.compare(line, 3, "\n\n*"), 0) << name;
    documented[name] = std::atoi(doc.c_str() + line + 3);
  }
  for (const auto& [name, argc] : table) {
    auto found = documented.find(name);
    ASSERT_NE(found, documented.end()) << name << " has no entry";
    EXPECT_EQ(found->second, argc) << name;
  }
  for (const auto& [name, argc] : documented) EXPECT_TRUE(table.count(name)) << name << " is no system function";
}

TEST(FunctionsDoc, EveryFamilyExampleCompiles) {
  const std::string doc = Doc();
  int examples = 0;
  for (size_t at = doc.find("\n## "); at != std::string::npos; at = doc.find("\n## ", at + 1)) {
    const size_t line = doc.find('\n', at + 1);
    const std::string family = doc.substr(at + 4, line - at - 4);
    const size_t next = doc.find("\n## ", line);
    const size_t block = doc.find("```\n", line);
    // Without this bound, a family lacking an example would take the next family's block and
    // compile it twice.
    if (block == std::string::npos || (next != std::string::npos && block > next)) continue;
    const size_t close = doc.find("\n```", block + 4);
    ASSERT_NE(close, std::string::npos) << family;
    // The closing newline is kept: with block 100 and close 150 this takes 47 characters, 104 to
    // 150.
    const std::string source = doc.substr(block + 4, close - block - 3);
    ++examples;
    try {
      // Examples must stand alone, since the reader throws for every path.
      tpxscript::CompileSource(source, family + ".tps", [](const std::string& path) -> std::string {
        throw tpxscript::ScriptError("cannot read '" + path + "'");
      });
    } catch (const tpxscript::ScriptError& e) {
      ADD_FAILURE() << "the example of " << family << ": " << e.what();
    }
  }
  // Catches examples the loop passed over silently.
  EXPECT_EQ(examples, 17);  // one a family, and the first game of the introduction
}

TEST(FunctionsDoc, ListsTheReplayEvents) {
  const std::string doc = Doc();
  // The backticks demand the exact code word, so "move" in running prose does not count.
  for (const char* event : {"keydown", "keyup", "ldown", "lup", "rdown", "rup", "click", "move", "wheel", "command",
                            "activate"})
    EXPECT_NE(doc.find(std::string("`") + event + "`"), std::string::npos) << event;
}

}  // namespace
