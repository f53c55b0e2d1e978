#include "pack_util.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/file.h"
#include "res/exception.h"

std::string ToolDisplayName(const std::string& cp932) {
  std::string utf8;
  return Cp932ToUtf8(cp932, utf8) ? utf8 : cp932;
}

// A message cut at 127 bytes may end inside a double-byte character; that byte shows as '?'.
std::string ToolMessage(const HException& e) { return Cp932ToUtf8Lossy(e.message, "?"); }

bool IsHelpOption(const char* arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }

namespace {

int RunVerb(const char* tool, const ToolVerb& verb, int argc, char** argv) {
  std::string failure;
  try {
    return verb.run(argc, argv);
  } catch (const ToolError& e) {
    failure = e.text;
  } catch (HException* e) {
    failure = ToolMessage(*e);
    delete e;
  } catch (const std::filesystem::filesystem_error& e) {
    failure = e.what();
  }
  std::fprintf(stderr, "tpxtool %s: %s\n", tool, failure.c_str());
  return 1;
}

}  // namespace

int RunToolVerbs(const char* tool, const char* usage, std::initializer_list<ToolVerb> verbs, int argc,
                 char** argv) {
  if (argc < 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  for (int i = 1; i < argc; ++i)
    if (IsHelpOption(argv[i])) {
      std::fputs(usage, stdout);
      return 0;
    }
  for (const ToolVerb& verb : verbs)
    if (!std::strcmp(argv[1], verb.name)) return RunVerb(tool, verb, argc - 2, argv + 2);
  std::fprintf(stderr, "tpxtool %s: unknown subcommand '%s'\n%s", tool, argv[1], usage);
  return 2;
}
