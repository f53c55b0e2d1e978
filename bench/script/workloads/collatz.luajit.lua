-- The same for Lua 5.1 (no integer division): floor(x / 2).
local floor = math.floor
local total = 0
for rep = 1, 3 do
  for n = 1, 99999 do
    local x = n
    while x ~= 1 do
      if x % 2 == 0 then x = floor(x / 2) else x = x * 3 + 1 end
      total = total + 1
    end
  end
end
result = total
