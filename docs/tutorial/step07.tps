// Step 7: a save point and the save menu.
title "My First Game";
screen 640x480;

function setup() {
  ColorSet(20, 255, 170, 200, 255);        // colour 20: Aoi's default name colour, pink
  ChrAdd("Aoi", 20, 100, "voice/aoi_sample");  // character 0, registered before ConfigSet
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

  SoundLoad(0, "se/click");                // sound channel 0: the click, a WAVE file
  SoundType(0, 2);                         // in the sound-effect volume class
  AudioType(0, 1);                         // stream 0 plays music (decoded as it plays)
  AudioLoad(0, "bgm/theme");
  AudioPlay(0, true);                      // looping

  GraphLoad(1, "cg/aoi");                  // her picture, with transparency
  AudioType(1, 0);                         // stream 1 plays voices
}

// A line of Aoi's: her name in her colour, the line, and her voice at her volume.
function aoi(text, voice) {
  TextClear(0);
  ChrGetRGB(0, 21);                        // colour 21 = Aoi's colour as the player set it
  TextColor(0, 21, 1);
  TextPrint(0, "Aoi");
  TextColor(0, 2, 1);
  AudioLoad(1, voice);
  AudioVol(1, ChrGetVol(0));
  AudioPlay(1, false);                     // once
  TextPrint(0, text);
  wait_click();
  AudioStop(1, 0);                         // a click ends her line
}

// Waits for a left click, Enter or Space (input codes 4, 7 and 8).
function wait_click() {
  InputFlash();                            // a click made before does not count
  while (true) {
    var e = InputGetEvent();               // [code, x, y], or false
    if (e) {
      if (e[0] == 4 || e[0] == 7 || e[0] == 8) { SoundPlay(0, false); return; }
    }
    ThreadNext();
  }
}

// One message on a page of its own, then a click.
function say(text) {
  TextClear(0);
  TextPrint(0, text);
  wait_click();
}

// Two answers on buttons; the one under the pointer is lit. Returns 0 or 1.
function choose(first, second) {
  ColorSet(10, 40, 40, 120, 255);          // colour 10: the buttons' blue
  PrimSetTile(10, 10, 170, 120, 300, 44);
  PrimSetTile(11, 10, 170, 180, 300, 44);
  TextBuff(1, 300, 104);                   // styler 1 writes the answers
  TextColor(1, 2, 1);
  TextSize(1, 22);
  TextPos(1, 12, 10);
  TextPrint(1, first);
  TextPos(1, 12, 70);
  TextPrint(1, second);
  PrimSetText(12, 1, 170, 120);
  PrimGroupIn(10, 0);
  PrimGroupIn(11, 0);
  PrimGroupIn(12, 0);
  InputFlash();
  var answer = -1;
  while (answer < 0) {
    if (PrimHit(10, false)) PrimSetAlpha(10, 255); else PrimSetAlpha(10, 120);
    if (PrimHit(11, false)) PrimSetAlpha(11, 255); else PrimSetAlpha(11, 120);
    var e = InputGetEvent();
    if (e) {
      if (e[0] == 4) {
        SoundPlay(0, false);
        if (PrimHit(10, false)) answer = 0;
        if (PrimHit(11, false)) answer = 1;
      }
    }
    ThreadNext();
  }
  PrimGroupOut(10);                        // the buttons go away
  PrimGroupOut(11);
  PrimGroupOut(12);
  return answer;
}

function main() {
  setup();
  say("This is my room.~Click to go on.");
  PrimSetSprt(4, 1, 240, 50);              // Aoi comes in
  PrimGroupIn(4, 0);
  PrimGroupMove(4, 1);                     // drawn right after the room, under the window
  MotionAlpha(4, 0, 255, 400, 0);          // fading in
  aoi("Good morning!", "voice/aoi001");
  TextClear(0);
  TextPrint(0, "Where shall we go?");
  if (choose("To the park", "Stay at home") == 0)
    say("The park is quiet this morning.");
  else
    say("Home it is. Tea, then.");
  SaveName("Chapter 1", "Morning");        // what the save dialog shows for this save
  SaveFile();                              // the save dialog, as the File menu's Save
  ThreadNext();
  say("Saved. The File menu saves and loads at any time.");
  while (true) ThreadNext();
}
