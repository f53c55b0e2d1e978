// 10^7 calls of a function of three arguments.
global result;
function mix(a, b, c) { return a + b - c; }
function main() {
  var s = 0;
  for (var i = 0; i < 10000000; i += 1) { s = mix(s, i, s / 2); }
  result = s;
}
