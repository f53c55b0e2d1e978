// One message printed over time in a window of 400 x 160 at (20, 20); "printed" once the
// whole message is out.
function main() {
  ColorSet(1, 255, 255, 255, 255);
  ColorSet(2, 16, 32, 64, 255);
  TextBuff(0, 400, 160);
  TextColor(0, 1, 2);
  TextSize(0, 20);
  TextOutSize(0, 2);
  TextSpeed(0, 2);
  PrimSetText(1, 0, 20, 20);
  PrimGroupIn(1, 0);
  TextPrint(0, "原文のメッセージ");
  Debmess("printed", 1);
}
