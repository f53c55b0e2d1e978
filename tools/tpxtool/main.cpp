// tpxtool: the toolkit for people who make, test, mod and translate games.
#include <cstdio>
#include <cstring>

#include "command.h"

static void Usage(FILE* out) {
  std::fprintf(out, "usage: tpxtool COMMAND [ARGS...]   (tpxtool COMMAND --help for each)\n"
                   "       tpxtool --version\n\ncommands:\n");
  for (TpxToolCommand* c = TpxToolCommand::First(); c; c = c->next)
    std::fprintf(out, "  %-8s %s\n", c->name, c->summary);
  std::fprintf(out, "\nErrors go to standard error as 'tpxtool COMMAND: ...'. Exit status: 0 done, 1 the job\n"
                    "failed, 2 a wrong command line.\n");
}

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::puts("tpxtool 0.1");
    return 0;
  }
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    Usage(stdout);
    return 0;
  }
  for (TpxToolCommand* c = TpxToolCommand::First(); c; c = c->next)
    if (!std::strcmp(c->name, argv[1])) return c->run(argc - 1, argv + 1);
  std::fprintf(stderr, "tpxtool: unknown command '%s'\n", argv[1]);
  // The usage that follows lists the commands there are; the exit status is that of a wrong
  // command line, as everywhere in tpxtool.
  Usage(stderr);
  return 2;
}
