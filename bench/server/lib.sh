# Shared by the server benchmarks (sourced).

# Server flags of every load test: its players sign in from one address at
# once and its uploads climb a level per request, far past what the abuse
# limits let one address or one person do. The load itself (valid tokens)
# spends nothing from the limits.
bench_limits=(--rate-identities 0 --levels-per-minute 0)

# The port a pictora-server child whose stdout goes to OUT says it listens
# on; fails with the child's ERR file when it says nothing within 10 s.
server_port() {
  local out="$1" err="$2" port=""
  for _ in $(seq 100); do
    port="$(grep -o 'listening on [^ ]*:[0-9]*' "$out" 2>/dev/null | grep -o '[0-9]*$' || true)"
    [ -n "$port" ] && { echo "$port"; return 0; }
    sleep 0.1
  done
  echo "server did not start" >&2
  cat "$err" >&2
  return 1
}

# COUNT new players of the server at BASE (anonymous identity, token
# exchange, devices PREFIX-1 ...), their access tokens one per line in FILE.
prepare_players() {
  local base="$1" count="$2" prefix="$3" file="$4" id_token access
  : > "$file"
  for i in $(seq "$count"); do
    id_token="$(curl -sf -X POST -d '' "$base/identity/anonymous" | sed 's/.*"idToken":"\([^"]*\)".*/\1/')"
    access="$(curl -sf -X POST --data-urlencode "clientId=pictora-desktop" --data-urlencode "idToken=$id_token" \
      --data-urlencode "udid=$prefix-$i" "$base/auth/token" | sed 's/.*"accessToken":"\([^"]*\)".*/\1/')"
    echo "$access" >> "$file"
  done
}
