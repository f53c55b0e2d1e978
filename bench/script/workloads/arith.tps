// Integer arithmetic with % and /: 3e7 passes of s = (s + (i % 7) * (i / 3)) % 1000003.
global result;
function main() {
  var s = 0;
  for (var i = 1; i <= 30000000; i += 1) { s = (s + (i % 7) * (i / 3)) % 1000003; }
  result = s;
}
