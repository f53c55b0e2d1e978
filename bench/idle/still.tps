// A still scene for scripts/idle_cpu.sh: the demo's room picture shown once, then nothing
// changes; the script only yields every tick.
title "TPX still scene";
screen 800x600;

function main() {
  GraphLoad(0, "bg/room");
  PrimSetSprt(1, 0, 0, 0);
  PrimGroupIn(1, 0);
  while (true) ThreadNext();
}
