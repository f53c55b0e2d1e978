// Saving in the demo. The File menu saves (セーブ(&S)...) and loads (ロード(&L)...) through
// the save/load dialog of 200 slots; タイトルに戻る(&T) goes back to the moment the demo had
// built its first scene, kept as the title snapshot. Every save is named after the scene it
// was made in, so the dialog's entries say where each save will take you.

const SAVE_COMMENT = "TPX demo";
const C_READ_TEXT = 14;

// Once, when the first scene stands: the title snapshot (taken at the start of the next
// tick) and the menu's save and load items.
function saveSetup() {
  ColorSet(C_READ_TEXT, 150, 200, 255, 255);
  SaveLoadMenu(true);
  SaveTitle();
}

// The caption of the saves made from now on: the scene's name.
function nameSave(s) {
  var names = "";
  if (s == 0) names = "Scene 1: the hero in front";
  else if (s == 1) names = "Scene 2: she steps closer";
  else if (s == 2) names = "Scene 3: they change sides";
  else names = "Scene 4: he fades away";
  SaveName(names, SAVE_COMMENT);
}

// Prints a message in `fresh` when it has never been read, in the read colour otherwise
// (TextTest answers true only the first time it sees a message, and marks it read).
function printMarked(styler, message, fresh, edge) {
  if (TextTest(message)) TextColor(styler, fresh, edge);
  else TextColor(styler, C_READ_TEXT, edge);
  TextPrint(styler, message);
}
