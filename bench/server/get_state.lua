-- wrk script: POST /pictoraQuest/chest/get-state, as the game sends it (an
-- empty form), each request with the bearer token of the next prepared
-- player. The requests are formatted once: building one in Lua per request
-- cost wrk, which shares the server's cores, a good part of its time.
-- run.sh fails the run on any answer other than 200 (wrk's "Non-2xx" line).
local tokens = {}
for line in io.lines(os.getenv("PICTORA_TOKENS")) do tokens[#tokens + 1] = line end
local requests = {}
-- Formatted in init: only then does wrk know the Host header to add.
init = function(args)
  for i, token in ipairs(tokens) do
    requests[i] = wrk.format("POST", "/pictoraQuest/chest/get-state",
      {["Authorization"] = "Bearer " .. token, ["Content-Type"] = "application/x-www-form-urlencoded"}, "")
  end
end
local n = 0

request = function()
  n = n % #requests + 1
  return requests[n]
end
