// A tpxtool subcommand registers itself with one static TpxToolCommand object in its own
// source file; main.cpp finds it by name.
#pragma once

using TpxToolRun = int (*)(int argc, char** argv);  // argv[0] is the subcommand's name

struct TpxToolCommand {
  const char* name;
  const char* summary;
  TpxToolRun run;
  TpxToolCommand* next;
  TpxToolCommand(const char* name, const char* summary, TpxToolRun run);
  static TpxToolCommand* First();
};
