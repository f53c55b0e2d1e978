// tpxtool script: compile the script language, assemble and disassemble script images.
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "script/tpx_toolchain.h"

namespace {

const char kUsage[] =
    "usage: tpxtool script compile IN.tps -o OUT.bch   compile a script to an image\n"
    "       tpxtool script asm IN.tas -o OUT.bch       assemble assembly text to an image\n"
    "       tpxtool script disasm IN.bch [-o OUT.tas]  disassemble an image (to standard output)\n"
    "\n"
    "Errors name FILE:LINE:COLUMN. An output file is written only when the whole run succeeds.\n"
    "`disasm` then `asm` gives back exactly the same bytes. See docs/script-language.md and\n"
    "docs/assembly.md.\n";

struct Args {
  std::string verb, input, output;
};

bool IsHelp(const char* a) { return !std::strcmp(a, "--help") || !std::strcmp(a, "-h"); }

// Parses VERB IN [-o OUT]; prints the fault and returns false on a bad command line.
bool ParseArgs(int argc, char** argv, Args& args) {
  if (argc < 2) return false;
  args.verb = argv[1];
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      args.output = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "tpxtool script: unknown option '%s'\n", argv[i]);
      return false;
    } else if (args.input.empty()) {
      args.input = argv[i];
    } else {
      std::fprintf(stderr, "tpxtool script: more than one input file\n");
      return false;
    }
  }
  if (args.input.empty()) return false;
  bool needsOutput = args.verb == "compile" || args.verb == "asm";
  if (needsOutput && args.output.empty()) {
    std::fprintf(stderr, "tpxtool script %s: -o OUT.bch is required\n", args.verb.c_str());
    return false;
  }
  return needsOutput || args.verb == "disasm";
}

int Run(const Args& a) {
  using namespace tpxscript;
  if (a.verb == "compile") {
    WriteFileAtomically(a.output, CompileFile(a.input));
  } else if (a.verb == "asm") {
    WriteFileAtomically(a.output, Assemble(ReadWholeFile(a.input), a.input));
  } else {
    std::string text = Disassemble(ReadWholeFile(a.input), a.input);
    if (!a.output.empty()) {
      WriteFileAtomically(a.output, text);
    } else if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "tpxtool script disasm: cannot write to standard output\n");
      return 1;
    }
  }
  return 0;
}

int ScriptMain(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (IsHelp(argv[i])) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  Args args;
  if (!ParseArgs(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    return Run(args);
  } catch (const tpxscript::ScriptError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

TpxToolCommand command("script", "compile, assemble and disassemble script images", ScriptMain);

}  // namespace
