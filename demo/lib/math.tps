// Small integer helpers for the demo.

// lo … hi
function clamp(v, lo, hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// a … b at t per mille (0 … 1000), eased in and out (smoothstep); t outside is clamped.
// The products stay below 2^31: t² × (3000 − 2t) is at most 10^9.
function ease(a, b, t) {
  t = clamp(t, 0, 1000);
  var e = t * t * (3000 - 2 * t) / 1000000;
  return a + (b - a) * e / 1000;
}
