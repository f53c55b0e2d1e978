// The TPX demo game: a small scene that shows the graphics and input the engine has so far.
//
//   - a room background, a stone shelf (sprites of one opaque tile picture);
//   - two characters with soft alpha edges, one of them partly transparent;
//   - a translucent colour panel with four scene dots (colour tiles);
//   - a star that turns a little every tick, grows and shrinks with the mouse wheel and lights
//     up while the pointer is over it.
//
// A click, Enter or Space goes on to the next of four scenes: the characters glide to new
// places, change which of them stands in front and fade in or out; after the fourth scene the
// first comes back. A right click hides the panel (to look at the picture) and shows it again.
// The File menu saves and loads the game (lib/save.tps); タイトルに戻る goes back to the first
// scene. The Up arrow brings on the motion show (lib/motion.tps), the Down arrow takes it away;
// the Right arrow says the voice line (lib/audio.tps). The game opens with a short movie (a
// click or Enter skips it) and shows no message boxes.
//
// Build: the build compiles it into build/<type>/demo/game/demo.bch; play it with
//   bash scripts/play.sh                                          (a window)
//   bash scripts/play.sh --headless --step 16 --ticks 200 --shot 200:/tmp/demo.png

title "TPX デモ";
screen 800x600;
system_variables 17;

include "lib/math.tps";
include "lib/save.tps";
include "lib/settings.tps";
include "lib/text.tps";
include "lib/audio.tps";
include "lib/motion.tps";
include "lib/movie.tps";

const SCREEN_W = 800;

// Graphs.
const G_ROOM = 0;
const G_HERO = 1;
const G_HEROINE = 2;
const G_STONE = 3;
const G_STAR = 4;
const G_STAR_LIT = 5;      // the star tinted once at start, shown while the pointer is over it

// Prims, in drawing order under the root: background, shelf, characters, star, panel.
const P_ROOM = 1;
const P_SHELF = 2;         // a group of SHELF_STONES stone sprites, prims 3 …
const SHELF_STONES = 3;
const P_CAST = 9;          // the group of the two characters; its child order says who is in front
const P_HERO = 10;
const P_HEROINE = 11;
const P_STAR = 20;
const P_UI = 29;           // the group of the panel, its edge and the dots
const P_PANEL = 30;
const P_PANEL_EDGE = 31;
const P_DOTS = 32;         // one dot per scene, prims 32 … 35

// Colours.
const C_PANEL = 3;
const C_DOT_OFF = 4;
const C_DOT_ON = 5;

// Timers.
const T_STAR = 0;
const T_GLIDE = 1;

// Input codes of InputGetEvent.
const IN_LBUTTON = 4;
const IN_RBUTTON = 5;
const IN_ENTER = 7;
const IN_SPACE = 8;

const SCENES = 4;
const GLIDE_MS = 400;
const STAR_X = 46;           // the star's picture corner; its centre is 64 pixels further
const STAR_Y = 46;
const STAR_SPEED = 450;      // tenths of a degree per second
const STAR_TIMER_MS = 100000;
const STAR_SCALE_MIN = 400;  // per mille
const STAR_SCALE_MAX = 2000;
const STAR_SCALE_STEP = 100; // per wheel notch (120)

global scene = 0;
global panelShown = true;
global starScale = 1000;

// The stage of every scene, one array per field, indexed by scene.
global heroX, heroineX, heroAlpha, heroineAlpha, heroineInFront, panelRGB;

// Where the characters glide from and to.
global fromHeroX, fromHeroineX, fromHeroAlpha, fromHeroineAlpha;
global curHeroX, curHeroineX, curHeroAlpha, curHeroineAlpha;

function defineScenes() {
  // 0: the hero in front; the heroine, still half there, on the right.
  heroX[0] = 60;   heroineX[0] = 440; heroAlpha[0] = 255; heroineAlpha[0] = 140;
  heroineInFront[0] = false; panelRGB[0] = 0x203060;
  // 1: she steps closer and in front of him.
  heroX[1] = 60;   heroineX[1] = 300; heroAlpha[1] = 255; heroineAlpha[1] = 255;
  heroineInFront[1] = true;  panelRGB[1] = 0x602038;
  // 2: they change sides; he is in front.
  heroX[2] = 400;  heroineX[2] = 40;  heroAlpha[2] = 255; heroineAlpha[2] = 255;
  heroineInFront[2] = false; panelRGB[2] = 0x205030;
  // 3: he fades away behind her.
  heroX[3] = 220;  heroineX[3] = 120; heroAlpha[3] = 120; heroineAlpha[3] = 255;
  heroineInFront[3] = true;  panelRGB[3] = 0x604818;
}

function loadPictures() {
  GraphLoad(G_ROOM, "bg/room");
  GraphLoad(G_HERO, "cg/hero");
  GraphLoad(G_HEROINE, "cg/heroine");
  GraphLoad(G_STONE, "cg/tile");
  GraphLoad(G_STAR, "cg/star");
  GraphLoad(G_STAR_LIT, "cg/star");
  GraphRGB(G_STAR_LIT, 45, 115, 200);   // a pale green-blue glow
  loadMotionShow();
}

function buildScene() {
  PrimSetSprt(P_ROOM, G_ROOM, 0, 0);
  PrimGroupIn(P_ROOM, 0);

  // The shelf under the star: a group, placed once, of stones side by side.
  // (A prim turned into a group goes to 0, 0, so the shelf is placed after it has stones.)
  PrimGroupIn(P_SHELF, 0);
  for (var i = 0; i < SHELF_STONES; i += 1) {
    PrimSetSprt(P_SHELF + 1 + i, G_STONE, i * 64, 0);
    PrimGroupIn(P_SHELF + 1 + i, P_SHELF);
  }
  PrimSetXY(P_SHELF, 14, 196);

  PrimGroupIn(P_CAST, 0);
  PrimSetSprt(P_HERO, G_HERO, 0, 0);
  PrimSetSprt(P_HEROINE, G_HEROINE, 0, 0);
  PrimGroupIn(P_HEROINE, P_CAST);
  PrimGroupIn(P_HERO, P_CAST);

  PrimSetSprt(P_STAR, G_STAR, STAR_X, STAR_Y);
  PrimGroupIn(P_STAR, 0);

  ColorSet(C_DOT_OFF, 120, 120, 140, 255);
  ColorSet(C_DOT_ON, 255, 236, 160, 255);
  PrimGroupIn(P_UI, 0);
  PrimSetTile(P_PANEL, C_PANEL, 0, 500, SCREEN_W, 100);
  PrimGroupIn(P_PANEL, P_UI);
  PrimSetTile(P_PANEL_EDGE, C_DOT_ON, 0, 500, SCREEN_W, 2);
  PrimSetAlpha(P_PANEL_EDGE, 180);
  PrimGroupIn(P_PANEL_EDGE, P_UI);
  for (var d = 0; d < SCENES; d += 1) {
    PrimSetTile(P_DOTS + d, C_DOT_OFF, 700 + d * 24, 566, 14, 14);
    PrimGroupIn(P_DOTS + d, P_UI);
  }
  settingsBuild(P_UI);
}

// Shows scene s: the panel colour, the dots and who stands in front at once; the characters
// glide from where they are now to the scene's places over GLIDE_MS.
function enterScene(s) {
  scene = s;
  nameSave(s);
  var rgb = panelRGB[s];
  ColorSet(C_PANEL, rgb / 65536, rgb / 256 % 256, rgb % 256, 170);
  for (var d = 0; d < SCENES; d += 1) {
    if (d == s) PrimSetTile(P_DOTS + d, C_DOT_ON, 700 + d * 24, 566, 14, 14);
    else PrimSetTile(P_DOTS + d, C_DOT_OFF, 700 + d * 24, 566, 14, 14);
  }
  if (heroineInFront[s]) PrimGroupMove(P_HEROINE, P_HERO);
  else PrimGroupMove(P_HERO, P_HEROINE);
  fromHeroX = curHeroX;
  fromHeroineX = curHeroineX;
  fromHeroAlpha = curHeroAlpha;
  fromHeroineAlpha = curHeroineAlpha;
  TimerSet(T_GLIDE, GLIDE_MS);
}

// One tick of the glide towards the current scene's places.
function glide() {
  var t = TimerGet(T_GLIDE, 1000);
  curHeroX = ease(fromHeroX, heroX[scene], t);
  curHeroineX = ease(fromHeroineX, heroineX[scene], t);
  curHeroAlpha = ease(fromHeroAlpha, heroAlpha[scene], t);
  curHeroineAlpha = ease(fromHeroineAlpha, heroineAlpha[scene], t);
  PrimSetXY(P_HERO, curHeroX, 0);
  PrimSetXY(P_HEROINE, curHeroineX, 0);
  PrimSetAlpha(P_HERO, curHeroAlpha);
  PrimSetAlpha(P_HEROINE, curHeroineAlpha);
}

// One queued click or key: a left click, Enter or Space goes on to the next scene (also while
// the panel is hidden, which brings it back); a right click hides or shows the panel.
function react(event) {
  var code = event[0];
  audioReact(code);
  if (code == IN_LBUTTON || code == IN_ENTER || code == IN_SPACE) {
    audioClick();
    showPanel(true);
    enterScene((scene + 1) % SCENES);
  } else if (code == IN_RBUTTON) {
    showPanel(!panelShown);
  } else if (code == IN_UP || code == IN_DOWN) {
    motionShow(code == IN_UP);
  }
}

function showPanel(shown) {
  panelShown = shown;
  if (shown) PrimSetDraw(P_UI, 1);
  else PrimSetDraw(P_UI, 0);
}

// Thread 1: the star turns STAR_SPEED tenths of a degree a second, timed by a timer so the turn
// does not depend on the frame rate; the wheel scales it, the pointer over it lights it up.
function star() {
  var base = 0;
  TimerSet(T_STAR, STAR_TIMER_MS);
  while (true) {
    var ms = TimerGet(T_STAR, false);
    if (ms >= STAR_TIMER_MS) {
      base = (base + ms * STAR_SPEED / 1000) % 3600;
      TimerSet(T_STAR, STAR_TIMER_MS);
      ms = 0;
    }
    var angle = (base + ms * STAR_SPEED / 1000) % 3600;
    // Over the message window the wheel browses the messages instead (lib/text.tps).
    if (InputGetCursY() < WINDOW_TOP)
      starScale = clamp(starScale + InputGetWheel() * STAR_SCALE_STEP / 120, STAR_SCALE_MIN, STAR_SCALE_MAX);
    // The hit test looks at the unturned picture, so the pointer near the centre always hits.
    var graph = G_STAR;
    if (PrimHit(P_STAR, false)) graph = G_STAR_LIT;
    PrimSetSprt(P_STAR, graph, STAR_X, STAR_Y);
    PrimSetRS2(P_STAR, angle, starScale, starScale);
    ThreadNext();
  }
}

function main() {
  settingsStart();
  defineScenes();
  loadPictures();
  buildScene();
  curHeroX = heroX[0];
  curHeroineX = heroineX[0];
  curHeroAlpha = heroAlpha[0];
  curHeroineAlpha = heroineAlpha[0];
  messagesSetUp();
  enterScene(0);
  audioStart();
  ThreadStart(1, &star);
  saveSetup();
  ThreadStart(2, &narrator);

  // Thread 0 directs: it takes the queued clicks and keys and moves the characters. After
  // the first frame it plays the opening movie instead of waiting for the next tick.
  var opened = false;
  while (true) {
    var event = InputGetEvent();
    while (event) {
      react(event);
      event = InputGetEvent();
    }
    glide();
    if (heroineInFront[scene]) settingsTick(CHR_HEROINE);
    else settingsTick(CHR_HERO);
    if (opened) {
      ThreadNext();
    } else {
      opened = true;
      playOpening();
    }
  }
}
