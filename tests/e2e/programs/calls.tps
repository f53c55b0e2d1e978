// Nested calls with arguments and return values, recursion, loops with break and continue.
function add(a, b) { return a + b; }
function mul3(a, b, c) { return a * b * c; }
function fib(n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}
function ackermann(m, n) {
  if (m == 0) return n + 1;
  if (n == 0) return ackermann(m - 1, 1);
  return ackermann(m - 1, ackermann(m, n - 1));
}
function nothing() { return; }
function main() {
  Debmess("nested", add(mul3(2, 3, 4), add(1, add(2, 3))));
  Debmess("fib(15)", fib(15));
  Debmess("ackermann(2,3)", ackermann(2, 3));
  Debmess("no value", nothing());
  var i = 0, odd = 0;
  while (true) {
    i += 1;
    if (i > 15) break;
    if (i % 2 == 0) continue;
    odd += i;
  }
  Debmess("odd sum", odd);
  var total = 0;
  for (var a = 0; a < 4; a += 1) {
    for (var b = 0; b < 4; b += 1) {
      if (b > a) break;
      total += 1;
    }
  }
  Debmess("pairs", total);
  // A var in a loop body starts false on every pass.
  var passes = 0;
  while (passes < 2) {
    var seen;
    Debmess("fresh", seen);
    seen = true;
    passes += 1;
  }
}
