-- wrk script: POST /pictoraQuest/rating/player-rating-list, each request
-- with the bearer token of the next prepared player and a page of 50 spread
-- over the whole list (pages 0 to PICTORA_PAGES - 1, every player's list
-- and the English one by turns), formatted once in init.
local tokens = {}
for line in io.lines(os.getenv("PICTORA_TOKENS")) do tokens[#tokens + 1] = line end
local pages = tonumber(os.getenv("PICTORA_PAGES") or "1000")
local requests = {}
init = function(args)
  for i = 1, 512 do
    local token = tokens[(i - 1) % #tokens + 1]
    local page = ((i - 1) * 7919) % pages
    local body = "pageSize=50&page=" .. page
    if i % 2 == 0 then body = body .. "&language=English" end
    requests[i] = wrk.format("POST", "/pictoraQuest/rating/player-rating-list",
      {["Authorization"] = "Bearer " .. token, ["Content-Type"] = "application/x-www-form-urlencoded"}, body)
  end
end
local n = 0

request = function()
  n = n % #requests + 1
  return requests[n]
end
