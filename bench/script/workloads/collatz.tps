// Collatz steps of every n below 100000, three times: %, / and * on a local in a while.
global result;
function main() {
  var total = 0;
  for (var rep = 1; rep <= 3; rep += 1) {
    for (var n = 1; n <= 99999; n += 1) {
      var x = n;
      while (x != 1) {
        if (x % 2 == 0) { x = x / 2; } else { x = x * 3 + 1; }
        total += 1;
      }
    }
  }
  result = total;
}
