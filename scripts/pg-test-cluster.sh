#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the server tests and benchmarks, from
# Debian's "postgresql" package (initdb and pg_ctl):
#
#   scripts/pg-test-cluster.sh start DIR   starts a cluster on a free loopback port,
#                                          writes its URL to DIR/url (TCP) and
#                                          DIR/socket-url (its Unix socket)
#   scripts/pg-test-cluster.sh stop DIR    stops that cluster and removes its files
#
# The cluster's files live in a folder of their own under the temporary
# folder (named in DIR/cluster), which the unprivileged user the cluster runs
# as when this runs as root (PostgreSQL refuses root) can reach wherever DIR
# is. It listens on 127.0.0.1 only and takes a password generated here for
# the one role "pictora".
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
    if [ -f "$dir/cluster" ]; then "$0" stop "$dir"; fi
    mkdir -p "$dir"
    rm -f "$dir/url" "$dir/socket-url"
    data="$(mktemp -d "${TMPDIR:-/tmp}/pictora-pg-XXXXXX")"
    printf '%s\n' "$data" > "$dir/cluster"
    chmod 755 "$data"
    mkdir "$data/db"
    password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    (umask 077; printf '%s\n' "$password" > "$data/password")
    if [ "$(id -u)" -eq 0 ]; then chown -R nobody:nogroup "$data"; fi
    chmod 700 "$data/db"
    "${as_owner[@]}" "$bindir/initdb" -D "$data/db" -U pictora --pwfile="$data/password" \
      --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 > "$data/initdb.log" 2>&1 ||
      { cat "$data/initdb.log" >&2; exit 1; }
    rm -f "$data/password"
    for _ in 1 2 3 4 5 6 7 8; do
      port=$(( 20000 + RANDOM % 40000 ))
      if "${as_owner[@]}" "$bindir/pg_ctl" -D "$data/db" -l "$data/server.log" -w -t 30 \
          -o "-p $port -k $data -c listen_addresses=127.0.0.1 -c max_connections=400 -c shared_buffers=256MB" \
          start > /dev/null 2>&1; then
        (umask 077; printf '%s\n' "postgresql://pictora:$password@127.0.0.1:$port/postgres" > "$dir/url"
         printf '%s\n' "postgresql://pictora:$password@/postgres?host=$data&port=$port" > "$dir/socket-url")
        echo "PostgreSQL test cluster on 127.0.0.1:$port ($data)"
        exit 0
      fi
    done
    cat "$data/server.log" >&2 || true
    exit 1
    ;;
  stop)
    if [ -f "$dir/cluster" ]; then
      data="$(cat "$dir/cluster")"
      case "$data" in
        */pictora-pg-*)
          if [ -f "$data/db/postmaster.pid" ]; then
            "${as_owner[@]}" "$bindir/pg_ctl" -D "$data/db" -m immediate -w stop > /dev/null 2>&1 || true
          fi
          rm -rf "$data"
          ;;
      esac
      rm -f "$dir/cluster"
    fi
    rm -f "$dir/url" "$dir/socket-url"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
