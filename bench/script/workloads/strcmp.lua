-- 100 strings made by concatenation, every pair compared with < and ==, 1000 times.
local letters = {}
local alphabet = "abcdefghijklmnopqrstuvwxyz"
for k = 0, 25 do letters[k] = string.sub(alphabet, k + 1, k + 1) end
local words = {}
local seed = 12345
for w = 0, 99 do
  local s = "key_"
  for k = 1, 6 do
    seed = (seed * 1103 + 12345) % 65536
    s = s .. letters[seed % 26]
  end
  words[w] = s
end
local less, same = 0, 0
for rep = 1, 1000 do
  for i = 0, 99 do
    local a = words[i]
    for j = 0, 99 do
      local b = words[j]
      if a < b then less = less + 1 end
      if a == b then same = same + 1 end
    end
  end
end
result = less + same * 7
