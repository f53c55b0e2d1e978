// Concatenation of constants and texts, and Japanese text in cp932.
global saved;
function main() {
  var t = "ab" + "cd";
  Debmess("const+const", t);
  Debmess("text+const", t + "ef");
  Debmess("const+text", "<" + t);
  Debmess("number text", IntToText(42, 5) + "x");
  saved = "日本" + "語";
  Debmess("日本語", saved + "のテキスト");
  Debmess("string+int", "a" + 1);
}
