// The still scene with music for scripts/idle_cpu.sh: the demo's room picture shown once and
// the demo's theme looping; nothing else changes, the script only yields every tick.
title "TPX still scene with music";
screen 800x600;

function main() {
  GraphLoad(0, "bg/room");
  PrimSetSprt(1, 0, 0, 0);
  PrimGroupIn(1, 0);
  if (AudioLoad(0, "bgm/theme")) AudioPlay(0, true);
  while (true) ThreadNext();
}
