-- The same for Lua 5.1 (no integer division): floor(s / 2).
local floor = math.floor
local function mix(a, b, c) return a + b - c end
local s = 0
for i = 0, 9999999 do s = mix(s, i, floor(s / 2)) end
result = s
