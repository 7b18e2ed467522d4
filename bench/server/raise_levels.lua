-- wrk script: POST /player/set-progress, each prepared player in turn one
-- level higher than at its last upload, so that every upload raises a rating
-- and moves the per-rating counts (the rows every batch of every process
-- touches). Used by two_servers.sh.
local tokens = {}
for line in io.lines(os.getenv("PICTORA_TOKENS")) do tokens[#tokens + 1] = line end
local n = 0

request = function()
  n = n + 1
  local headers = {}
  headers["Authorization"] = "Bearer " .. tokens[(n % #tokens) + 1]
  headers["Content-Type"] = "application/json"
  local body = string.format(
    '{"CurrentLevel":%d,"Coins":1,"RevealHints":1,"RemoveHints":2,"EnteredInGameDay":1709337600.0,' ..
    '"OpenedQuest":"1709337700","CompletedQuest":"1709337700","DaysInRow":3}', 1 + math.floor(n / #tokens))
  return wrk.format("POST", "/player/set-progress", headers, body)
end
