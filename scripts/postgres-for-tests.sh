#!/bin/sh
# Starts (or reuses) a throwaway PostgreSQL cluster on a loopback port for the server's tests and
# prints its connection URL. Usage: scripts/postgres-for-tests.sh [PORT]
set -eu
PORT="${1:-${VALCOR_TEST_PG_PORT:-55432}}"
BIN="${PG_BIN:-/usr/lib/postgresql/15/bin}"
DATA="${VALCOR_TEST_PG_DIR:-/tmp/valcor-pg-$PORT}"
URL="postgresql://postgres@127.0.0.1:$PORT/postgres"

if [ ! -x "$BIN/initdb" ]; then
    echo "postgres-for-tests: $BIN/initdb not found (apt-get install -y postgresql)" >&2
    exit 1
fi

# The server programs refuse to run as root.
if [ "$(id -u)" = 0 ]; then
    RUN="runuser -u postgres --"
else
    RUN=""
fi

if $RUN "$BIN/pg_ctl" -D "$DATA" status >/dev/null 2>&1; then
    echo "$URL"
    exit 0
fi

if [ ! -f "$DATA/PG_VERSION" ]; then
    rm -rf "$DATA"
    mkdir -p "$DATA"
    [ -n "$RUN" ] && chown postgres "$DATA"
    $RUN "$BIN/initdb" -D "$DATA" -U postgres --auth=trust --no-sync >/dev/null
fi

# Sockets go to the data folder so nothing under /var/run is needed.
$RUN "$BIN/pg_ctl" -D "$DATA" -l "$DATA/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -c port=$PORT -c unix_socket_directories=$DATA -c max_connections=200 -c fsync=on" \
    start >/dev/null
echo "$URL"
