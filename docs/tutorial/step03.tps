// Step 3: waiting for a click between messages.
title "My First Game";
screen 640x480;

function setup() {
  ConfigDisplay(3, 5, 1, 3, 0, 20, 30, 80, 180);
  ConfigSound(100, 70, 80, 80, 80);
  ConfigEtc(0, 0, 0);
  ConfigSet();

  GraphLoad(0, "bg/room");
  PrimSetSprt(1, 0, 0, 0);
  PrimGroupIn(1, 0);

  PrimSetTile(2, -1, 10, 350, 620, 120);
  TextBuff(0, 580, 100);
  TextColor(0, 2, 1);
  TextSize(0, 22);
  TextSpeed(0, -1);
  TextSkip(0, 1);                          // a click or Enter finishes a message at once
  PrimSetText(3, 0, 30, 362);
  PrimGroupIn(2, 0);
  PrimGroupIn(3, 0);
}

// Waits for a left click, Enter or Space (input codes 4, 7 and 8).
function wait_click() {
  InputFlash();                            // a click made before does not count
  while (true) {
    var e = InputGetEvent();               // [code, x, y], or false
    if (e) { if (e[0] == 4 || e[0] == 7 || e[0] == 8) return; }
    ThreadNext();
  }
}

// One message on a page of its own, then a click.
function say(text) {
  TextClear(0);
  TextPrint(0, text);
  wait_click();
}

function main() {
  setup();
  say("This is my room.~Click to go on.");
  say("Every message waits for a click.");
  say("The end of the first scene.");
  while (true) ThreadNext();
}
