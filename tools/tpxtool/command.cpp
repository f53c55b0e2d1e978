/*
 * Links each subcommand into a list as it is constructed; the function-local head is ready
 * whichever source file initialises first.
 */
#include "command.h"

static TpxToolCommand*& Head() {
  static TpxToolCommand* head = nullptr;
  return head;
}

TpxToolCommand::TpxToolCommand(const char* name, const char* summary, TpxToolRun run)
    : name(name), summary(summary), run(run), next(Head()) {
  Head() = this;
}

TpxToolCommand* TpxToolCommand::First() { return Head(); }
