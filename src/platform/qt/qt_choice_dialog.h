// A small settings page of the engine's own (not the game's): one row a setting, each a combo
// box of choices, OK and Cancel. The gamepad mapping page is one (`tpx --gamepad-settings`).
// Texts are UTF-8; each combo box's objectName is its row's name, so tests can drive it.
#pragma once

#include <string>
#include <vector>

struct ChoiceRow {
  std::string name;    // the objectName of its combo box
  std::string label;   // what the player reads
  int choice = 0;      // the chosen entry of `choices`
};

// Shows the page modally; true after OK (the rows' choices then hold the player's picks),
// false after Cancel (the rows are unchanged).
bool RunChoiceDialog(const std::string& title, const std::vector<std::string>& choices, std::vector<ChoiceRow>& rows);
