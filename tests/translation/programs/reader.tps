// A constant read every way a script reads one: its read mark, concatenation with a number
// text, comparison with another constant, a resource name.
global line;
function main() {
  line = "はじめまして";
  Debmess("unread", TextTest(line));
  Debmess("text", line + "|" + IntToText(7, 2));
  Debmess("same", line == "Nice to meet you");
}
