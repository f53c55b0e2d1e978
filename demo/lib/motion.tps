// The motion show of the demo game: the Up arrow brings on a mascot through a soft mask
// dissolve; it slides in and fades in, blinks now and then (its eyes are a parts region that
// cross-fades between three frames), and a spark beside it plays a looping frame animation.
// The Down arrow fades the screen to black, takes the show away and fades back in.
//
//   loadMotionShow()   at start: pictures, parts and the spark's frame prims
//   motionShow(on)     Up: true, Down: false (from the demo's input handling)

const IN_UP = 9;
const IN_DOWN = 10;

const G_MASCOT = 10;
const G_SPARK = 11;          // 11, 12, 13: the spark's three sizes
const P_SHOW = 60;           // the show's group, drawn over everything
const P_MASCOT = 61;
const P_SPARK = 62;          // shows its frame prims in turn
const P_SPARK_FRAMES = 63;   // 63, 64, 65: visible sprites kept out of the drawn tree
const PARTS_EYES = 0;
const T_BLINK = 4;           // the blinking thread

const MASCOT_FROM_X = 820;
const MASCOT_X = 560;
const MASCOT_Y = 240;
const SPARK_X = 500;
const SPARK_Y = 210;
const SLIDE_MS = 900;
const FADE_MS = 600;
const WIPE_MS = 900;
const SPARK_MS = 120;

global showOn = false;

function loadMotionShow() {
  GraphLoad(G_MASCOT, "fx/mascot");
  for (var i = 0; i < 3; i += 1) {
    GraphLoad(G_SPARK + i, "fx/spark" + IntToText(i, 1));
    PrimSetSprt(P_SPARK_FRAMES + i, G_SPARK + i, 0, 0);
  }
  PartsLoad(PARTS_EYES, "fx/eyes");
  PartsAssign(PARTS_EYES, G_MASCOT);
}

// Thread T_BLINK: every 1.5 s the eyes close through the half-shut frame and open again.
function blinker() {
  while (true) {
    ThreadWait(1500);
    PartsMotion(PARTS_EYES, 1, 48);
    ThreadWait(48);
    PartsMotion(PARTS_EYES, 2, 48);
    ThreadWait(144);
    PartsMotion(PARTS_EYES, 1, 48);
    ThreadWait(48);
    PartsMotion(PARTS_EYES, 0, 48);
  }
}

function motionShow(on) {
  if (on == showOn) return;
  showOn = on;
  if (on) {
    PrimGroupIn(P_SHOW, 0);
    PrimSetDraw(P_SHOW, 1);
    PrimSetSprt(P_MASCOT, G_MASCOT, MASCOT_FROM_X, MASCOT_Y);
    PrimGroupIn(P_MASCOT, P_SHOW);
    PartsSelect(PARTS_EYES, 0);
    MotionMove(P_MASCOT, false, false, MASCOT_X, false, SLIDE_MS, 3, false);
    MotionAlpha(P_MASCOT, 0, 255, FADE_MS, 0);
    PrimSetSprt(P_SPARK, G_SPARK, SPARK_X, SPARK_Y);
    PrimGroupIn(P_SPARK, P_SHOW);
    MotionAnim(P_SPARK, P_SPARK_FRAMES, SPARK_MS, 0);
    MotionAnim(P_SPARK, P_SPARK_FRAMES + 1, SPARK_MS, false);
    MotionAnim(P_SPARK, P_SPARK_FRAMES + 2, SPARK_MS, false);
    MotionAnim(P_SPARK, P_SPARK_FRAMES + 1, SPARK_MS, false);
    ThreadStart(T_BLINK, &blinker);
    // The picture shown last dissolves into the new one, the centre first.
    Dissolve(WIPE_MS, "fx/wipe", true, false, false, false, false);
  } else {
    Dissolve(400, 1, false, false, false, false, false);
    DissolveWait(true);
    ThreadExit(T_BLINK);
    MotionMoveStop(P_MASCOT);
    MotionAlphaStop(P_MASCOT);
    MotionAnimStop(P_SPARK);
    PartsMotionStop(PARTS_EYES);
    PrimSetDraw(P_SHOW, 0);
    Dissolve(400, false, false, false, false, false, false);
  }
}
