// The demo's sound: a tune that loops from the start, a click on every scene change, and a
// voice line (the Right arrow) during which the heroine's mouth moves.
//
//   bgm/theme on stream 1 (music: decoded while it plays), se/click on channel 0,
//   voice/hello on stream 0 (a voice: decoded whole), the mouth animated by thread 3.

system VOICE_VOL = 9;
system MUSIC_VOL = 10;
system SE_VOL = 11;

const A_VOICE = 0;
const A_MUSIC = 1;
const S_CLICK = 0;
const P_MOUTH = 44;   // a small tile over the heroine's face, in the tree only while she speaks
const C_MOUTH = 15;
const IN_VOICE = 12;  // the right arrow

function audioStart() {
  // The player's levels (their defaults are the settings'), used until they hold a value.
  if (VOICE_VOL == false) VOICE_VOL = 80;
  if (MUSIC_VOL == false) MUSIC_VOL = 60;
  if (SE_VOL == false) SE_VOL = 80;
  ColorSet(C_MOUTH, 150, 40, 50, 255);
  SoundLoad(S_CLICK, "se/click");
  SoundType(S_CLICK, 2);
  AudioType(A_MUSIC, 1);
  if (AudioLoad(A_MUSIC, "bgm/theme")) AudioPlay(A_MUSIC, true);
  AudioType(A_VOICE, 0);
}

function audioClick() {
  SoundPlay(S_CLICK, false);
}

// A key of the demo's own: the Right arrow says the line.
function audioReact(code) {
  if (code == IN_VOICE) {
    if (AudioLoad(A_VOICE, "voice/hello")) {
      AudioPlay(A_VOICE, false);
      ThreadStart(3, &mouth);
    }
  }
}

// Thread 3: while the voice plays, the mouth opens and closes every 100 ms over her face.
function mouth() {
  PrimGroupIn(P_MOUTH, P_CAST);
  var open = true;
  while (AudioState(A_VOICE)) {
    var h = 3;
    if (open) h = 9;
    PrimSetTile(P_MOUTH, C_MOUTH, curHeroineX + 189, 188 - h / 2, 22, h);
    open = !open;
    ThreadWait(100);
  }
  PrimGroupOut(P_MOUTH);
}
