// 100 texts made by concatenation, every pair compared with < and ==, 1000 times.
global result;
function main() {
  var letters, words;
  letters[0] = "a"; letters[1] = "b"; letters[2] = "c"; letters[3] = "d"; letters[4] = "e";
  letters[5] = "f"; letters[6] = "g"; letters[7] = "h"; letters[8] = "i"; letters[9] = "j";
  letters[10] = "k"; letters[11] = "l"; letters[12] = "m"; letters[13] = "n"; letters[14] = "o";
  letters[15] = "p"; letters[16] = "q"; letters[17] = "r"; letters[18] = "s"; letters[19] = "t";
  letters[20] = "u"; letters[21] = "v"; letters[22] = "w"; letters[23] = "x"; letters[24] = "y";
  letters[25] = "z";
  var seed = 12345;
  for (var w = 0; w < 100; w += 1) {
    var s = "key_";
    for (var k = 1; k <= 6; k += 1) {
      seed = (seed * 1103 + 12345) % 65536;
      s = s + letters[seed % 26];
    }
    words[w] = s;
  }
  var less = 0, same = 0;
  for (var rep = 1; rep <= 1000; rep += 1) {
    for (var i = 0; i < 100; i += 1) {
      var a = words[i];
      for (var j = 0; j < 100; j += 1) {
        var b = words[j];
        if (a < b) { less += 1; }
        if (a == b) { same += 1; }
      }
    }
  }
  result = less + same * 7;
}
