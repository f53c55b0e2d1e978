// The save/load dialog of a run without a window, driven by the --answer list.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/headless_dialogs.h"

namespace {

// A number from lo to hi, or -1.
int ParseIn(const std::string& text, int lo, int hi) {
  // Nine digits at most keep atoi within int. Returning -1 for failure is unambiguous because the
  // callers pass a lower bound of 0 or 1.
  if (text.empty() || text.size() > 9) return -1;
  for (char c : text)
    if (c < '0' || c > '9') return -1;
  const int v = std::atoi(text.c_str());
  return v >= lo && v <= hi ? v : -1;
}

// Must not return: the callers go straight on to use the number that failed to parse.
[[noreturn]] void BadControl(const std::string& answer) {
  std::fprintf(stderr, "tpx: --answer %s: the save/load dialog has no such control or value (1050: page 0-7, 1049: entry 0-24)\n",
               answer.c_str());
  std::exit(2);
}

}  // namespace

// Keeps the chosen page and entry in local variables while answers arrive, and hands the entry to
// the logic only on OK.
void HeadlessDialogs::RunSaveDialog(SaveDialogLogic& logic) {
  logic.Open();
  int page = logic.CurrentPage();
  int entry = logic.Selection(page);
  for (;;) {
    const std::string answer = PeekAnswer();
    if (answer.rfind("slot:", 0) == 0) {
      TakeAnswer();
      const int n = ParseIn(answer.substr(5), 1, SaveDialogLogic::kPages * SaveDialogLogic::kEntries);
      if (n < 0) BadControl(answer);
      // Slots count from 1 across all pages: with 25 entries a page, slot 27 is page 1, entry 1,
      // both counted from 0.
      page = (n - 1) / SaveDialogLogic::kEntries;
      entry = (n - 1) % SaveDialogLogic::kEntries;
      logic.SelectPage(page);
      // If OK is disabled or does not finish the dialog, it stays open and the next answer is
      // tried.
      if (logic.OkEnabled(entry) && logic.Ok(entry)) return;
    } else if (answer.rfind("set:", 0) == 0) {
      TakeAnswer();
      const size_t eq = answer.find('=');
      // Without an '=' the whole rest becomes the id and the value stays empty, which ends in
      // BadControl on every path below.
      const std::string id = answer.substr(4, eq == std::string::npos ? std::string::npos : eq - 4);
      const std::string value = eq == std::string::npos ? std::string() : answer.substr(eq + 1);
      if (id == "1050") {
        const int p = ParseIn(value, 0, SaveDialogLogic::kPages - 1);
        if (p < 0) BadControl(answer);
        page = p;
        logic.SelectPage(page);
        // A page change replaces the entry with that page's own selection, so an entry answer has
        // to follow the page answer to count.
        entry = logic.Selection(page);
      } else if (id == "1049") {
        const int e = ParseIn(value, 0, SaveDialogLogic::kEntries - 1);
        if (e < 0) BadControl(answer);
        entry = e;
      } else {
        BadControl(answer);
      }
    } else if (answer == "ok") {
      TakeAnswer();
      if (logic.OkEnabled(entry) && logic.Ok(entry)) return;
    } else {
      if (answer == "cancel") TakeAnswer();
      logic.Cancel();
      return;
    }
  }
}
