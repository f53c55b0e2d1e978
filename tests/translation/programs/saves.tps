// A translated message on screen, a constant kept in a variable and a text built from it;
// every 10 ticks both are shown, so a save loaded elsewhere tells what it carries.
global line, greeting;
function main() {
  ColorSet(1, 255, 255, 255, 255);
  ColorSet(2, 16, 32, 64, 255);
  TextBuff(0, 400, 160);
  TextColor(0, 1, 2);
  TextSize(0, 20);
  TextSpeed(0, 0);
  PrimSetText(1, 0, 20, 20);
  PrimGroupIn(1, 0);
  line = "はじめまして";
  greeting = line + "!";
  TextPrint(0, line);
  var tick = 0;
  while (true) {
    tick += 1;
    if (tick % 10 == 0) {
      Debmess("line", line);
      Debmess("greeting", greeting);
    }
    ThreadNext();
  }
}
