-- wrk script: POST /pictoraQuest/chest/get-state, as the game sends it (an
-- empty form), with the bearer token of one of the prepared players.
local tokens = {}
for line in io.lines(os.getenv("PICTORA_TOKENS")) do tokens[#tokens + 1] = line end
local n = 0

request = function()
  n = n + 1
  local headers = {}
  headers["Authorization"] = "Bearer " .. tokens[(n % #tokens) + 1]
  headers["Content-Type"] = "application/x-www-form-urlencoded"
  return wrk.format("POST", "/pictoraQuest/chest/get-state", headers, "")
end

response = function(status, headers, body)
  if status ~= 200 then error("status " .. status .. ": " .. body) end
end
