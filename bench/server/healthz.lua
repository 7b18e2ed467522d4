-- wrk script: GET /healthz, no token and no storage: the floor that
-- cpp-httplib itself sets on this machine.
request = function()
  return wrk.format("GET", "/healthz")
end
