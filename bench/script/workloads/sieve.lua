-- The sieve of Eratosthenes below 10^6, five times.
local count = 0
for rep = 1, 5 do
  local flags = {}
  local n = 1000000
  for i = 0, n - 1 do flags[i] = true end
  for i = 2, n - 1 do
    if flags[i] then
      count = count + 1
      for j = i * 2, n - 1, i do flags[j] = false end
    end
  end
end
result = count
