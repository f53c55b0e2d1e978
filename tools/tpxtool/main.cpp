// tpxtool: the toolkit for people who make, test, mod and translate games.
#include <cstdio>
#include <cstring>

#include "command.h"

static void Usage(FILE* out) {
  std::fprintf(out, "usage: tpxtool COMMAND [ARGS...]   (tpxtool COMMAND --help for each)\n\ncommands:\n");
  for (TpxToolCommand* c = TpxToolCommand::First(); c; c = c->next)
    std::fprintf(out, "  %-8s %s\n", c->name, c->summary);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    Usage(stdout);
    return 0;
  }
  for (TpxToolCommand* c = TpxToolCommand::First(); c; c = c->next)
    if (!std::strcmp(c->name, argv[1])) return c->run(argc - 1, argv + 1);
  std::fprintf(stderr, "tpxtool: unknown command '%s'\n", argv[1]);
  Usage(stderr);
  return 2;
}
