// The opening movie: a short film made by the build (WMV2 with WMA sound in ASF), played over
// the whole game area right after the first frame. A click or Enter skips it; the click that
// skipped it is not also taken as a click in the game.
const MOVIE_SKIP_CLICK_OR_ENTER = 1;

function playOpening() {
  MoviePlay("opening.wmv", MOVIE_SKIP_CLICK_OR_ENTER, 0);
  InputFlash();
}
