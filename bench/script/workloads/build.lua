-- 20000 strings each built by 100 appends of one letter, each compared with > to the last.
local letters = {}
local alphabet = "abcdefghijklmnopqrstuvwxyz"
for k = 0, 25 do letters[k] = string.sub(alphabet, k + 1, k + 1) end
local rising, prev = 0, ""
for r = 0, 19999 do
  local s = ""
  for k = 0, 99 do s = s .. letters[(r * 7 + k * k) % 26] end
  if s > prev then rising = rising + 1 end
  prev = s
end
result = rising
