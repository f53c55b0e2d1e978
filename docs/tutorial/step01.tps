// Step 1: a picture on the screen.
title "My First Game";
screen 640x480;

function main() {
  GraphLoad(0, "bg/room");      // graph 0 holds the picture bg/room
  PrimSetSprt(1, 0, 0, 0);      // prim 1 shows graph 0 with its corner at (0, 0)
  PrimGroupIn(1, 0);            // and is put into the scene (prim 0)
  while (true) ThreadNext();    // the game goes on, one frame at a time
}
