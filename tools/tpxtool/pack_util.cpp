/*
 * Runs a tool's verbs and turns their failures into one line on standard error with an exit
 * status. RunToolVerbs handles help and picks the verb, then RunVerb calls it and catches what it
 * throws. Engine exceptions go through a table of message templates that yields English text, and
 * where the message names a file, the path is probed afterwards to add the system's reason. The
 * probes can also be called on their own before a file is opened.
 */
#include "pack_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/file.h"
#include "res/exception.h"
#include "res/messages.h"

std::string ToolDisplayName(const std::string& cp932) {
  std::string utf8;
  return Cp932ToUtf8(cp932, utf8) ? utf8 : cp932;
}

// A message cut at 127 bytes may end inside a double-byte character; that byte shows as '?'.
std::string ToolMessage(const HException& e) { return Cp932ToUtf8Lossy(e.message, "?"); }

bool IsHelpOption(const char* arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }

std::string UnreadableReason(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  // Directories need their own test because opening one with O_RDONLY succeeds.
  if (S_ISDIR(st.st_mode)) return path + ": " + std::strerror(EISDIR);
  // O_NONBLOCK keeps the probe from hanging on a FIFO that has no writer. The descriptor is closed
  // at once, as only the success of the open matters.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return path + ": " + std::strerror(errno);
  close(fd);
  return std::string();
}

// Why a file cannot be made: its folder is missing, not a folder, or closed to writing.
std::string UnwritableReason(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name such as "out.bin" has an empty parent path, which means the current folder.
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return path + ": " + std::strerror(ENOTDIR);
  if (access(folder.c_str(), W_OK) != 0) return path + ": " + std::strerror(errno);
  // A missing target is fine here, since it is about to be created; only an existing folder of
  // that name stands in the way.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path + ": " + std::strerror(EISDIR);
  return std::string();
}

namespace {

// The engine's messages and their English texts, with the same one argument.
struct MessagePair {
  const char* engine;
  const char* english;
  bool names_file;  // the argument is a path whose reason is worth adding
};
const MessagePair kMessages[] = {
    {kMsgFileOpenFailed, "cannot open '%s'", true},
    {kMsgFileCreateFailed, "cannot create '%s'", true},
    {kMsgResourceOpenFailed, "cannot open %s", true},
    {kMsgUnpackFailed, "the compressed data is damaged (inflating failed)", false},
    {kMsgPackFailed, "the data cannot be compressed", false},
    {kMsgOutOfMemory, "out of memory", false},
    {kMsgDataTruncated, "the data ends too early", false},
    {kMsgNotVisualData, "%s is not visual data", false},
    {kMsgNotPartsData, "%s is not parts data", false},
    {kMsgNotMaskData, "%s is not mask data", false},
};

// Matches `text` against a template with at most one %s or %d; the argument on success.
bool MatchTemplate(const std::string& text, const std::string& pattern, std::string& argument) {
  size_t hole = pattern.find('%');
  // Without a placeholder the texts must be equal; the comma expression then empties the argument
  // and yields true.
  if (hole == std::string::npos || hole + 1 >= pattern.size()) return text == pattern && (argument.clear(), true);
  // The placeholder is taken as two characters. With the template "open %s!" the text "open
  // a.bin!" gives head "open ", tail "!" and argument "a.bin".
  const std::string head = pattern.substr(0, hole), tail = pattern.substr(hole + 2);
  // The length test comes first so that head and tail cannot overlap in a short text and the size
  // subtraction below cannot wrap.
  if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  argument = text.substr(head.size(), text.size() - head.size() - tail.size());
  return true;
}

}  // namespace

std::string EnglishEngineMessage(const HException& e) {
  const std::string text = e.message;
  for (const MessagePair& m : kMessages) {
    std::string argument;
    if (!MatchTemplate(text, m.engine, argument)) continue;
    // The argument arrives as cp932; the UTF-8 form serves both for display and as the path to
    // probe.
    const std::string name = ToolDisplayName(argument);
    std::string english = m.english;
    if (size_t hole = english.find("%s"); hole != std::string::npos) english.replace(hole, 2, name);
    if (m.names_file) {
      // This compares addresses, not text, which works because the table entry was initialised
      // from the same constant.
      const std::string reason = m.engine == kMsgFileCreateFailed ? UnwritableReason(name) : UnreadableReason(name);
      // The reason starts with the name and ": ", already shown in the message, so both are cut:
      // for "a.bin" the first 7 characters go.
      if (!reason.empty()) english += " (" + reason.substr(name.size() + 2) + ")";
    }
    return english;
  }
  return ToolMessage(e);
}

namespace {

int RunVerb(const char* tool, const ToolVerb& verb, int argc, char** argv) {
  std::string failure;
  // Failure is the default status; only a UsageError changes it.
  int status = kToolFailed;
  try {
    return verb.run(argc, argv);
  } catch (const UsageError& e) {
    failure = e.text + " (see 'tpxtool " + tool + " --help')";
    status = kToolBadCommandLine;
  } catch (const ToolError& e) {
    failure = e.text;
  } catch (HException* e) {
    failure = EnglishEngineMessage(*e);
    // Engine errors are thrown as pointers, so this handler owns the object and must free it after
    // the message has been built.
    delete e;
  } catch (const std::filesystem::filesystem_error& e) {
    failure = e.what();
  }
  std::fprintf(stderr, "tpxtool %s %s: %s\n", tool, verb.name, failure.c_str());
  return status;
}

}  // namespace

int RunToolVerbs(const char* tool, const char* usage, std::initializer_list<ToolVerb> verbs, int argc,
                 char** argv) {
  if (argc < 2) {
    std::fputs(usage, stderr);
    return kToolBadCommandLine;
  }
  // Help is looked for in all arguments before a verb is chosen, so "pack create --help" prints
  // the usage and creates nothing.
  for (int i = 1; i < argc; ++i)
    if (IsHelpOption(argv[i])) {
      std::fputs(usage, stdout);
      return 0;
    }
  for (const ToolVerb& verb : verbs)
    if (!std::strcmp(argv[1], verb.name)) return RunVerb(tool, verb, argc - 2, argv + 2);
  // Joins the verbs for the refusal, for example "create, list, extract".
  std::string names;
  for (const ToolVerb& verb : verbs) names += std::string(names.empty() ? "" : ", ") + verb.name;
  std::fprintf(stderr, "tpxtool %s: unknown subcommand '%s' (%s)\n%s", tool, argv[1], names.c_str(), usage);
  return kToolBadCommandLine;
}
