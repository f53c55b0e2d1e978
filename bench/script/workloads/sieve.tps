// The sieve of Eratosthenes below 10^6, five times: element stores and loads with a key in a local.
global result;
function main() {
  var count = 0;
  for (var rep = 1; rep <= 5; rep += 1) {
    var flags;
    var n = 1000000;
    for (var i = 0; i < n; i += 1) { flags[i] = true; }
    for (var i = 2; i < n; i += 1) {
      if (flags[i]) {
        count += 1;
        for (var j = i * 2; j < n; j += i) { flags[j] = false; }
      }
    }
  }
  result = count;
}
