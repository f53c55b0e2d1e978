// The TPX demo game. It shows what the engine does so far: script threads, timers, the frame
// tick and message boxes, plus a few colour tiles that later issues turn into a real scene.
// Build: the build compiles it into build/<type>/demo/game/demo.bch; play it with
//   bash scripts/play.sh                               (a window)
//   bash scripts/play.sh --headless --step 16 --ticks 200   (message boxes on standard output)

title "TPX デモ";
screen 640x480;
system_variables 17;

// Configuration slot 0 gets a name so the script can read it like any variable.
system configSlot0 = 0;

include "lib/math.tps";

const SCREEN_W = 640;
const SCREEN_H = 480;
const TILE = 64;
const MOVER_TIMER = 0;
const ROUND_MS = 2000;

global rounds = 0;     // completed rounds of the moving tile
global pulses = 0;     // colour changes made by the pulse thread
global moverDone;      // set by the mover when it has finished its rounds

// Thread 1: moves a tile across the screen, one round every ROUND_MS, timed by a timer.
function mover() {
  PrimSetTile(2, 1, 0, (SCREEN_H - TILE) / 2, TILE, TILE);
  PrimGroupIn(2, 0);
  while (rounds < 3) {
    TimerSet(MOVER_TIMER, ROUND_MS);
    var progress = 0;
    while (progress < 1000) {
      progress = TimerGet(MOVER_TIMER, 1000);  // per mille of the round
      PrimSetXY(2, (SCREEN_W - TILE) * progress / 1000, (SCREEN_H - TILE) / 2);
      ThreadNext();
    }
    rounds += 1;
  }
  moverDone = true;
}

// Thread 2: changes colour 1 every 250 ms, cycling through a small palette held in an array.
function pulse() {
  var palette;
  palette[0] = 0xE04040;
  palette[1] = 0x40C040;
  palette[2] = 0x4060E0;
  palette[3] = 0xE0C040;
  while (!moverDone) {
    var rgb = palette[pulses % 4];
    ColorSet(1, rgb / 65536, rgb / 256 % 256, rgb % 256, 255);
    pulses += 1;
    ThreadWait(250);
  }
}

function background() {
  ColorSet(0, 24, 24, 48, 255);
  PrimSetTile(1, 0, 0, 0, SCREEN_W, SCREEN_H);
  PrimGroupIn(1, 0);
}

function main() {
  background();
  var primes = primesBelow(50);
  Debmess("TPX デモ: fib(20)", fib(20));
  Debmess("10!", factorial(10));
  Debmess("primes below 50: " + IntToText(primeCount, 0) + ", the last", primes[primeCount - 1]);

  ThreadStart(1, &mover);
  ThreadStart(2, &pulse);
  while (!moverDone) ThreadWait(100);
  Debmess("rounds", rounds);
  Debmess("pulses at least 20", pulses >= 20);

  // The scene stays until the window is closed.
  while (true) ThreadWait(1000);
}
