#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the server tests and benchmarks, from
# Debian's "postgresql" package (initdb and pg_ctl):
#
#   scripts/pg-test-cluster.sh start DIR   creates DIR, starts the cluster on a free
#                                          loopback port, writes its URL to DIR/url
#   scripts/pg-test-cluster.sh stop DIR    stops the cluster and removes DIR
#
# The cluster runs as an unprivileged user when this runs as root (PostgreSQL
# refuses root), listens on 127.0.0.1 only, and takes a password generated
# here for the one role "pictora".
set -euo pipefail
action="${1:-}"
dir="${2:-}"
[ -n "$action" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
[ -x "$bindir/initdb" ] || { echo "PostgreSQL is missing (apt-get install postgresql)" >&2; exit 1; }

as_owner=()
if [ "$(id -u)" -eq 0 ]; then as_owner=(runuser -u nobody --); fi

case "$action" in
  start)
    if [ -f "$dir/cluster/postmaster.pid" ]; then "$0" stop "$dir"; fi
    rm -rf "$dir"
    mkdir -p "$dir/cluster"
    chmod 700 "$dir"
    password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    printf '%s\n' "$password" > "$dir/password"
    if [ "$(id -u)" -eq 0 ]; then chown -R nobody:nogroup "$dir"; fi
    "${as_owner[@]}" "$bindir/initdb" -D "$dir/cluster" -U pictora --pwfile="$dir/password" \
      --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 > "$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    rm -f "$dir/password"
    for _ in 1 2 3 4 5 6 7 8; do
      port=$(( 20000 + RANDOM % 40000 ))
      if "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/cluster" -l "$dir/server.log" -w -t 30 \
          -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=on -c max_connections=400 -c shared_buffers=256MB" \
          start > /dev/null 2>&1; then
        url="postgresql://pictora:$password@127.0.0.1:$port/postgres"
        (umask 077; printf '%s\n' "$url" > "$dir/url")
        echo "PostgreSQL test cluster on 127.0.0.1:$port ($dir)"
        exit 0
      fi
    done
    cat "$dir/server.log" >&2 || true
    exit 1
    ;;
  stop)
    if [ -f "$dir/cluster/postmaster.pid" ]; then
      "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/cluster" -m immediate -w stop > /dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
