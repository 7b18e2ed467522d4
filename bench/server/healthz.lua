-- wrk script: GET /healthz, no token and no storage: the floor that the
-- front end itself sets on this machine.
-- Formatted in init: only then does wrk know the Host header to add.
local req
init = function(args)
  req = wrk.format("GET", "/healthz")
end

request = function()
  return req
end
