-- Integer arithmetic with % and //: 3e7 passes of s = (s + (i % 7) * (i // 3)) % 1000003.
local s = 0
for i = 1, 30000000 do s = (s + (i % 7) * (i // 3)) % 1000003 end
result = s
