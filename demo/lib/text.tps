// The demo's messages: text styler 0 prints each scene's message in the panel at the bottom,
// the message window.
//
//   - a message is printed a character at a time, 30 ms each;
//   - a left click or Enter finishes it at once (and, as before, goes on to the next scene,
//     whose message then starts);
//   - while Ctrl is held every message appears at once;
//   - with the pointer over the message window the mouse wheel browses the earlier pages:
//     up goes one page back, down one page forward; earlier pages are shown in the history
//     colours (grey with a black outline), the current page in its own.
//
// messagesSetUp() builds the window's text prim and the styler; ThreadStart(2, &narrator)
// prints the messages of the scenes as `scene` changes.

const STYLER = 0;
const P_TEXT = 43;          // the text prim, in the panel's group: hidden with the panel
const MESSAGE_X = 56;       // inside the message window, right of the characters' chips
const MESSAGE_Y = 510;
const MESSAGE_W = 624;
const MESSAGE_H = 84;
const C_TEXT = 10;
const C_TEXT_EDGE = 11;
const C_HISTORY = 12;
const C_HISTORY_EDGE = 13;
const MESSAGE_SPEED = 30;   // milliseconds a character
const WINDOW_TOP = 500;     // the wheel browses the history while the pointer is below this

global messages;

function messagesSetUp() {
  messages[0] = "ようこそ、ＴＰＸのデモへ。~クリックで次へ。";
  messages[1] = "彼女が一歩前に出た。~ホイールを上に回すと、前のページが読める。";
  messages[2] = "二人は場所を入れ替えた。~Ctrlを押している間は、文字がすぐに出る。";
  messages[3] = "彼の姿が薄れていく。~次は最初の場面に戻る。";

  ColorSet(C_TEXT, 255, 255, 255, 255);
  ColorSet(C_TEXT_EDGE, 24, 28, 56, 255);
  ColorSet(C_HISTORY, 170, 176, 190, 255);
  ColorSet(C_HISTORY_EDGE, 0, 0, 0, 255);

  TextBuff(STYLER, MESSAGE_W, MESSAGE_H);
  TextColor(STYLER, C_TEXT, C_TEXT_EDGE);
  TextFont(STYLER, -1);          // the player's font setting
  TextSize(STYLER, 22);
  TextOutSize(STYLER, 2);
  TextSpace(STYLER, 0, 6);
  TextSpeed(STYLER, MESSAGE_SPEED);
  TextSkip(STYLER, 1);           // a left click or Enter finishes a message
  TextHyphenation(STYLER, MESSAGE_W - 22, "、。");
  TextHistory(STYLER, true, C_HISTORY, C_HISTORY_EDGE);

  PrimSetText(P_TEXT, STYLER, MESSAGE_X, MESSAGE_Y);
  PrimGroupIn(P_TEXT, P_UI);
}

// Thread 2: prints the message of the scene whenever it changes (the print waits until the
// message is out), and between messages lets the wheel browse the pages.
function narrator() {
  var shown = -1;
  var back = 0;
  while (true) {
    if (shown != scene) {
      shown = scene;
      back = 0;
      TextClear(STYLER);
      printMarked(STYLER, messages[shown], C_TEXT, C_TEXT_EDGE);
    } else {
      var wheel = InputGetWheel();
      if (wheel != 0 && InputGetCursY() >= WINDOW_TOP) {
        var pages = TextHistory(STYLER, -1, false, false);
        if (wheel > 0) back = clamp(back + 1, 0, pages - 1);
        else back = clamp(back - 1, 0, pages - 1);
        TextHistory(STYLER, back, C_HISTORY, C_HISTORY_EDGE);
      }
      ThreadNext();
    }
  }
}
