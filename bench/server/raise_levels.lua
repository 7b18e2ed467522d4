-- wrk script: POST /player/set-progress, each prepared player in turn one
-- level higher than at its last upload, so that every upload raises a rating
-- and moves the per-rating counts (the rows every batch of every process
-- touches). Used by two_servers.sh.
--
-- With PICTORA_LEVELS_BY_CLOCK=1 the levels follow the clock instead: in
-- each second since PICTORA_LEVELS_SINCE (Unix seconds) every player climbs
-- from the same level on, one an upload (400 levels a second, so the
-- highest level, 100,000, is reached after about four minutes), so that the
-- players of every wrk, and of every server, raise the same ratings at the
-- same moments.
local tokens = {}
for line in io.lines(os.getenv("PICTORA_TOKENS")) do tokens[#tokens + 1] = line end
local by_clock = os.getenv("PICTORA_LEVELS_BY_CLOCK") == "1"
local since = tonumber(os.getenv("PICTORA_LEVELS_SINCE") or "0")
local n = 0
local second, steps = 0, {}

local function level(player)
  if not by_clock then return 1 + math.floor(n / #tokens) end
  local now = os.time()
  if now ~= second then second, steps = now, {} end
  steps[player] = math.min((steps[player] or 0) + 1, 399)
  return math.min((now - since) * 400 + steps[player], 100000)
end

request = function()
  n = n + 1
  local player = (n % #tokens) + 1
  local headers = {}
  headers["Authorization"] = "Bearer " .. tokens[player]
  headers["Content-Type"] = "application/json"
  local body = string.format(
    '{"CurrentLevel":%d,"Coins":1,"RevealHints":1,"RemoveHints":2,"EnteredInGameDay":1709337600.0,' ..
    '"OpenedQuest":"1709337700","CompletedQuest":"1709337700","DaysInRow":3}', level(player))
  return wrk.format("POST", "/player/set-progress", headers, body)
end
