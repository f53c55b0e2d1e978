// Step 2: a message window and a message.
title "My First Game";
screen 640x480;

function setup() {
  // The player's settings: defaults for the first run (message speed 3, a dark blue window).
  ConfigDisplay(3, 5, 1, 3, 0, 20, 30, 80, 180);
  ConfigSound(100, 70, 80, 80, 80);
  ConfigEtc(0, 0, 0);
  ConfigSet();

  GraphLoad(0, "bg/room");
  PrimSetSprt(1, 0, 0, 0);
  PrimGroupIn(1, 0);

  PrimSetTile(2, -1, 10, 350, 620, 120);  // the window, in the player's window colour
  TextBuff(0, 580, 100);                   // styler 0 draws into a 580 x 100 surface
  TextColor(0, 2, 1);                      // white letters with a black outline
  TextSize(0, 22);
  TextSpeed(0, -1);                        // at the player's message speed
  PrimSetText(3, 0, 30, 362);              // prim 3 shows styler 0's surface
  PrimGroupIn(2, 0);
  PrimGroupIn(3, 0);
}

function main() {
  setup();
  TextPrint(0, "This is my room.~The line break is a tilde.");
  while (true) ThreadNext();
}
