// The demo's settings and characters: the defaults of the configuration slots, the two
// speaking characters, and what the panel shows of them.
//
//   - settingsStart (before the scene is built) declares the defaults, registers the hero and
//     the heroine (which adds "キャラクタの設定(&C)..." to the 設定 menu) and applies the
//     defaults on the very first run;
//   - settingsBuild puts a message window (a tile of colour -1: the message window colour of
//     the display settings) into the panel, with a colour chip for each character in front;
//   - settingsTick, every tick, copies each character's text colour into the entry its chip
//     (and later its lines) uses, and gives the voice stream the volume of the character who
//     speaks, so a change made in the character dialog shows at the next frame.

const C_HERO_DEFAULT = 6;     // the colours the characters are registered with
const C_HEROINE_DEFAULT = 7;
const C_HERO_LINE = 8;        // the colours their lines are drawn in: the player's choice
const C_HEROINE_LINE = 9;

const CHR_HERO = 0;
const CHR_HEROINE = 1;

const P_MESSAGE = 40;         // the message window in the panel
const P_CHIPS = 41;           // a chip per character, prims 41 and 42

const VOICE_STREAM = 0;

function settingsStart() {
  ConfigDisplay(5, 5, 1, 3, 0, 24, 32, 64, 150);
  ConfigSound(80, 70, 80, 60, 80);
  ConfigEtc(0, 0, 0);
  ColorSet(C_HERO_DEFAULT, 255, 210, 120, 255);
  ColorSet(C_HEROINE_DEFAULT, 250, 150, 190, 255);
  ChrAdd("ユウト", C_HERO_DEFAULT, 80, "voice/hero");
  ChrAdd("ミナ", C_HEROINE_DEFAULT, 75, "voice/heroine");
  ConfigSet();
}

function settingsBuild(group) {
  PrimSetTile(P_MESSAGE, -1, 48, 510, 640, 80);
  PrimGroupIn(P_MESSAGE, group);
  PrimSetTile(P_CHIPS + CHR_HERO, C_HERO_LINE, 24, 516, 12, 12);
  PrimGroupIn(P_CHIPS + CHR_HERO, group);
  PrimSetTile(P_CHIPS + CHR_HEROINE, C_HEROINE_LINE, 24, 540, 12, 12);
  PrimGroupIn(P_CHIPS + CHR_HEROINE, group);
}

// `speaker`: the character in front, whose voice would play now.
function settingsTick(speaker) {
  ChrGetRGB(CHR_HERO, C_HERO_LINE);
  ChrGetRGB(CHR_HEROINE, C_HEROINE_LINE);
  AudioType(VOICE_STREAM, 0);
  AudioVol(VOICE_STREAM, ChrGetVol(speaker));
}
