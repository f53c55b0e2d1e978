// 20000 texts each built by 100 appends of one letter, each compared with > to the last.
global result;
function main() {
  var letters;
  letters[0] = "a"; letters[1] = "b"; letters[2] = "c"; letters[3] = "d"; letters[4] = "e";
  letters[5] = "f"; letters[6] = "g"; letters[7] = "h"; letters[8] = "i"; letters[9] = "j";
  letters[10] = "k"; letters[11] = "l"; letters[12] = "m"; letters[13] = "n"; letters[14] = "o";
  letters[15] = "p"; letters[16] = "q"; letters[17] = "r"; letters[18] = "s"; letters[19] = "t";
  letters[20] = "u"; letters[21] = "v"; letters[22] = "w"; letters[23] = "x"; letters[24] = "y";
  letters[25] = "z";
  var rising = 0, prev = "";
  for (var r = 0; r < 20000; r += 1) {
    var s = "";
    for (var k = 0; k < 100; k += 1) { s = s + letters[(r * 7 + k * k) % 26]; }
    if (s > prev) { rising += 1; }
    prev = s;
  }
  result = rising;
}
