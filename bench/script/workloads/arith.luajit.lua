-- The same for Lua 5.1 (no integer division): floor(i / 3).
local floor = math.floor
local s = 0
for i = 1, 30000000 do s = (s + (i % 7) * floor(i / 3)) % 1000003 end
result = s
