-- wrk script: POST /player/set-progress with a progress record (JSON), each
-- request for the next of the prepared players, the level rising. A ring of
-- requests is formatted once (see get_state.lua).
local tokens = {}
for line in io.lines(os.getenv("PICTORA_TOKENS")) do tokens[#tokens + 1] = line end
local requests = {}
-- Formatted in init: only then does wrk know the Host header to add.
init = function(args)
  for n = 1, 4000 do
    local headers = {}
    headers["Authorization"] = "Bearer " .. tokens[(n % #tokens) + 1]
    headers["Content-Type"] = "application/json"
    local body = string.format(
      '{"CurrentLevel":%d,"Coins":%d,"RevealHints":1,"RemoveHints":2,"EnteredInGameDay":1709337600.0,' ..
      '"OpenedQuest":"1709337700","CompletedQuest":"1709337700","DaysInRow":3}', 100 + (n % 500), n % 10000)
    requests[n] = wrk.format("POST", "/player/set-progress", headers, body)
  end
end
local n = 0

request = function()
  n = n % #requests + 1
  return requests[n]
end
