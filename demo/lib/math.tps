// Small integer helpers for the demo: recursion, loops and arrays.

// The n-th Fibonacci number, the slow recursive way (it is a demo of calls).
function fib(n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}

// n! for small n; wraps at 32 bits like every Int.
function factorial(n) {
  var result = 1;
  for (var i = 2; i <= n; i += 1) result *= i;
  return result;
}

// The primes below limit, as an array indexed 0, 1, 2, …; the count goes to primeCount.
global primeCount;
function primesBelow(limit) {
  var primes, n = 2;
  primeCount = 0;
  while (n < limit) {
    var k = 0, isPrime = true;
    while (k < primeCount) {
      var p = primes[k];
      if (p * p > n) break;
      if (n % p == 0) {
        isPrime = false;
        break;
      }
      k += 1;
    }
    if (isPrime) {
      primes[primeCount] = n;
      primeCount += 1;
    }
    n += 1;
  }
  return primes;
}

// lo … hi
function clamp(v, lo, hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
