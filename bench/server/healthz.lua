-- wrk script: GET /healthz, no token and no storage: the floor that the
-- front end itself sets on this machine.
local req = wrk.format("GET", "/healthz")

request = function()
  return req
end
