-- 10^7 calls of a function of three arguments.
local function mix(a, b, c) return a + b - c end
local s = 0
for i = 0, 9999999 do s = mix(s, i, s // 2) end
result = s
