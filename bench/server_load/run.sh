#!/bin/sh
# Runs the load generator against fresh servers on loopback and prints each load process's figures.
# Usage: bench/server_load/run.sh BUILD_DIR GAMES [DB]   (DB: a SQLite file name or postgresql://...)
# Settings from the environment:
#   SERVERS=1|2   server processes on the same database (PostgreSQL only for 2); with 2, seat 0 of every
#                 game talks to the first and seat 1 to the second
#   LOADS=N       load processes, the games split between them (default: 1, 2 above 4,900 games)
#   PACE=human|heavy   a turn every 4-6 s per game (default), or a move every 2 s
#   SHARED=1      both seats of a game on one connection (needed for 10,000 games on one server:
#                 the open-file limit is 20,000 per process)
#   SECONDS_=S    measured seconds (default 15)
set -eu
BUILD="$1"; GAMES="$2"; DB="${3:-bench.db}"
SERVERS="${SERVERS:-1}"
DEFAULT_LOADS=1; [ "$GAMES" -gt 4900 ] && DEFAULT_LOADS=2
LOADS="${LOADS:-$DEFAULT_LOADS}"
DIR=$(mktemp -d)
LIMITS="--seat-rate 1000 --seat-burst 1000 --new-game-rate 100000000 --log $DIR/requests.log"
LOAD_OPTIONS=""
[ "${PACE:-human}" = heavy ] && LOAD_OPTIONS="$LOAD_OPTIONS --heavy"
[ "${SHARED:-0}" = 1 ] && LOAD_OPTIONS="$LOAD_OPTIONS --shared-connection"
PIDS=""
for i in $(seq 1 "$SERVERS"); do
    PORT=$((18480 + i))
    taskset -c 0-5 "$BUILD/valcor-server" --listen 127.0.0.1:$PORT --db "$DB" --data-dir "$DIR" \
        --threads $((6 / SERVERS)) $LIMITS 2>"$DIR/server$i.err" &
    PIDS="$PIDS $!"
done
sleep 1
PER=$((GAMES / LOADS))
LOAD_PIDS=""
for i in $(seq 1 "$LOADS"); do
    SECOND=""
    [ "$SERVERS" = 2 ] && SECOND="--port2 18482"
    taskset -c $((6 + (i - 1) * 4))-$((9 + (i - 1) * 4)) "$BUILD/server_load" --port 18481 $SECOND --games $PER \
        --seconds "${SECONDS_:-15}" --warmup 5 --threads 4 $LOAD_OPTIONS &
    LOAD_PIDS="$LOAD_PIDS $!"
done
for pid in $LOAD_PIDS; do wait "$pid" || true; done
kill $PIDS
wait 2>/dev/null || true
grep -h "store:" "$DIR"/server*.err | sort | uniq -c | head -5 || true
rm -rf "$DIR"
