// tpxtool script: compile the script language, assemble and disassemble script images, and
// export and import an image's strings for translators.
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "pack_util.h"
#include "script/source_lines.h"
#include "script/tpx_toolchain.h"
#include "script_strings.h"
#include "script_strings_check.h"

namespace {

const char kUsage[] =
    "usage: tpxtool script compile IN.tps -o OUT.bch [--lines FILE]\n"
    "                                                 compile a script to an image, and its line\n"
    "                                                 table to OUT.bch.lines (or FILE)\n"
    "       tpxtool script asm IN.tas -o OUT.bch       assemble assembly text to an image\n"
    "       tpxtool script disasm IN.bch [-o OUT.tas]  disassemble an image (to standard output)\n"
    "       tpxtool script strings export IN.bch OUT.po\n"
    "                                                 every string of the image, for translators\n"
    "       tpxtool script strings import IN.bch IN.po -o OUT.bch [--strict]\n"
    "                                                 the image with the translated strings; a\n"
    "                                                 printed text longer than a page (128 glyphs)\n"
    "                                                 is a warning, with --strict a refusal\n"
    "       tpxtool script strings check IN.bch IN.po\n"
    "                                                 translated TextPrint lines that overflow\n"
    "                                                 their window (status 1 when one does)\n"
    "\n"
    "Errors and warnings name FILE:LINE:COLUMN. An output file is written only when the whole run\n"
    "succeeds. The line table maps code offsets to source lines: with it beside the image, tpx\n"
    "names the source line of a fatal error, disasm shows the source lines and strings export\n"
    "writes source references; the image itself is the same with or without it.\n"
    "`disasm` then `asm` gives back exactly the same bytes. `asm` writes an image whose imports\n"
    "the engine would refuse, with a warning for each. See docs/script-language.md,\n"
    "docs/assembly.md and docs/functions.md.\n";

// For the strings commands the verb holds both words, such as "strings import". The second file is
// the translation: export writes it, import and check read it. An empty lines field means the
// default name beside the output.
struct Args {
  std::string verb, input, second, output, lines;
  bool strict = false;
};

// Called from ParseArgs, which Verb runs outside its try block, so a usage mistake is not handled
// as a failed job there.
[[noreturn]] void Usage(const std::string& text) { throw UsageError{text}; }

// Parses VERB IN [IN2] [-o OUT].
Args ParseArgs(int argc, char** argv) {
  Args args;
  args.verb = argv[0];
  const bool strings = args.verb == "strings";
  // argv[0] is the verb itself. Files and options start at index 1, or at 2 for strings, whose
  // subcommand takes index 1.
  const int first = strings ? 2 : 1;
  if (strings) {
    if (argc < 2) Usage("needs export or import");
    args.verb = std::string("strings ") + argv[1];
    if (args.verb != "strings export" && args.verb != "strings import" && args.verb != "strings check")
      Usage(std::string("unknown strings subcommand '") + argv[1] + "' (export, import) or check");
  }
  std::vector<std::string> files;
  // Options and files may come in any order, and a repeated option keeps its last value. An option
  // tied to one verb is tested together with that verb, so --strict with compile ends up as an
  // unknown option.
  for (int i = first; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o")) {
      if (i + 1 >= argc) Usage("-o needs a file name");
      args.output = argv[++i];
    } else if (!std::strcmp(argv[i], "--lines") && args.verb == "compile") {
      if (i + 1 >= argc) Usage("--lines needs a file name");
      args.lines = argv[++i];
    } else if (!std::strcmp(argv[i], "--strict") && args.verb == "strings import") {
      args.strict = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      // A lone "-" does not get here; it is taken as a file name.
      Usage(std::string("unknown option '") + argv[i] + "'");
    } else {
      files.push_back(argv[i]);
    }
  }
  const size_t wanted = args.verb.rfind("strings ", 0) == 0 ? 2 : 1;
  if (files.size() != wanted)
    Usage("needs " + (wanted == 2 ? (args.verb == "strings export" ? "IN.bch and OUT.po" : "IN.bch and IN.po")
                                               : std::string(args.verb == "disasm" ? "IN.bch" : "one input file")));
  args.input = files[0];
  if (wanted == 2) args.second = files[1];
  // disasm is left out because without -o it prints to standard output.
  const bool needsOutput = args.verb == "compile" || args.verb == "asm" || args.verb == "strings import";
  if (needsOutput && args.output.empty()) Usage("-o OUT.bch is required");
  // Export and check refuse -o outright, so that nobody waits for a file that would not be
  // written.
  if (args.verb == "strings export" && !args.output.empty()) Usage("strings export writes OUT.po; -o is not used");
  if (args.verb == "strings check" && !args.output.empty()) Usage("strings check writes its report; -o is not used");
  return args;
}

// The engine refuses to start an image whose import is not a system function or has another
// argument count; the assembler writes it anyway (tests build such images on purpose).
void WarnAboutImports(const tpxscript::Program& program) {
  for (const tpxscript::ImportDef& im : program.imports) {
    // The field keeps its terminating NUL, so the name has to be cut out before the lookup and the
    // message.
    const std::string name = tpxscript::FieldName(im.field);
    const int argc = tpxscript::SystemFunctionArgc(name);
    std::string problem;
    // A negative count means the name is unknown. Otherwise the counts must be equal: a function
    // of one argument imported with 2 gives "takes 1 argument, not 2".
    if (argc < 0) problem = "'" + name + "' is not a system function";
    else if (argc != im.argc)
      problem = "'" + name + "' takes " + std::to_string(argc) + " argument" + (argc == 1 ? "" : "s") + ", not " +
                std::to_string(im.argc);
    if (!problem.empty())
      std::fprintf(stderr, "tpxtool script asm: %s: warning: import %s; the engine will refuse to start this image\n",
                   tpxscript::FormatPos(im.pos).c_str(), problem.c_str());
  }
}

// Failures leave as ScriptError for Verb to report; the only nonzero status returned from here is
// that of strings check.
int Run(const Args& a) {
  using namespace tpxscript;
  if (a.verb == "compile") {
    const CompiledScript compiled = CompileScriptFile(a.input);
    // Warnings go to standard error and do not change the exit status. Compilation is complete by
    // now, so a script with errors has thrown before either output is touched.
    for (const std::string& w : compiled.warnings) std::fprintf(stderr, "tpxtool script compile: %s\n", w.c_str());
    // The table first: should the image then fail to be written, the old image stays and the
    // new table, made for another image, is simply not used.
    WriteFileAtomically(a.lines.empty() ? a.output + ".lines" : a.lines, compiled.lines.Format());
    WriteFileAtomically(a.output, compiled.image);
  } else if (a.verb == "asm") {
    Program program = ParseAssembly(ReadWholeFile(a.input), a.input);
    // Encode may append imports for system functions the code calls, which is why it takes a
    // program it can change and why the import warnings come after it. An encoding error ends the
    // run before any of them.
    const std::string image = Encode(program);
    WarnAboutImports(program);
    WriteFileAtomically(a.output, image);
  } else if (a.verb == "strings export") {
    const std::string image = ReadWholeFile(a.input);
    // Looks only for the default name, the input plus ".lines", as compile writes it. A table that
    // compile put elsewhere with --lines is not found here or by disasm.
    const HLineTable lines = ReadLineTable(a.input + ".lines", image, "tpxtool script strings export");
    WriteFileAtomically(a.second, ExportStrings(image, a.input, &lines));
  } else if (a.verb == "strings import") {
    // Both inputs are fully in memory before the output is written. The check below therefore
    // still works on the input image's bytes, even if -o names that same file.
    const std::string image = ReadWholeFile(a.input), po = ReadWholeFile(a.second);
    WriteFileAtomically(a.output, ImportStrings(image, a.input, po, a.second, a.strict));
    // The same check as `strings check`, laid out as the new image shows the texts: warnings.
    // Pages past their glyphs were named above by the import itself, traced to every print.
    for (const std::string& overflow : CheckStrings(image, a.input, po, a.second, true).overflows)
      std::fprintf(stderr, "tpxtool script strings import: warning: %s\n", overflow.c_str());
  } else if (a.verb == "strings check") {
    const StringsCheck check = CheckStrings(ReadWholeFile(a.input), a.input, ReadWholeFile(a.second), a.second);
    std::fputs(check.report.c_str(), stdout);
    // The report is printed in either case; the status only tells scripts whether it holds
    // failures.
    return check.Failures() ? kToolFailed : 0;
  } else {
    // disasm is reached by elimination. A verb added to the table in ScriptMain without a branch
    // of its own in this function would be disassembled.
    const std::string image = ReadWholeFile(a.input);
    const HLineTable lines = ReadLineTable(a.input + ".lines", image, "tpxtool script disasm");
    // The table is passed even when it is empty; the printer then adds no source comments.
    std::string text = PrintProgram(DecodeImage(image, a.input), &lines);
    if (!a.output.empty()) {
      WriteFileAtomically(a.output, text);
    } else if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      throw ScriptError("cannot write to standard output");
    }
  }
  return 0;
}

// One verb: its ScriptError is a failed job (status 1), named by the verb.
int Verb(int argc, char** argv) {
  // Parsed before the try block, since the handler needs the full verb for its message, as in
  // "tpxtool script strings import: ...".
  Args args = ParseArgs(argc, argv);
  try {
    return Run(args);
  } catch (const tpxscript::ScriptError& e) {
    std::fprintf(stderr, "tpxtool script %s: %s\n", args.verb.c_str(), e.what());
    return kToolFailed;
  }
}

// RunToolVerbs hands each verb the arguments after it; these verbs want their own name too.
int Compile(int argc, char** argv) { return Verb(argc + 1, argv - 1); }

int ScriptMain(int argc, char** argv) {
  // One handler serves all four verbs because it steps back one element in argv to recover the
  // verb. That is valid only while the arguments passed on still lie directly after the verb in
  // the same array.
  return RunToolVerbs("script", kUsage,
                      {{"compile", Compile}, {"asm", Compile}, {"disasm", Compile}, {"strings", Compile}}, argc, argv);
}

// Nothing here refers to this object by name; constructing it during static initialization is what
// hands over ScriptMain, so it must stay.
TpxToolCommand command("script", "compile, assemble and disassemble script images; strings for translators",
                       ScriptMain);

}  // namespace
