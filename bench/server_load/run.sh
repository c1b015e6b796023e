#!/bin/sh
# Runs the load generator against a fresh server on loopback.
# Usage: bench/server_load/run.sh BUILD_DIR GAMES [DB]   (DB: a SQLite file name or postgresql://...)
# The per-process open-file limit here is 20,000, so more than 4,900 games are split over two server
# processes (sharing the database) with one load process each.
set -eu
BUILD="$1"; GAMES="$2"; DB="${3:-bench.db}"
DIR=$(mktemp -d)
LIMITS="--seat-rate 1000 --seat-burst 1000 --new-game-rate 100000000 --log $DIR/requests.log"
PROCESSES=1; [ "$GAMES" -gt 4900 ] && PROCESSES=2
PER=$((GAMES / PROCESSES))
PIDS=""
for i in $(seq 1 $PROCESSES); do
    PORT=$((18480 + i))
    taskset -c 0-5 "$BUILD/valcor-server" --listen 127.0.0.1:$PORT --db "$DB" --data-dir "$DIR" \
        --threads $((6 / PROCESSES)) $LIMITS 2>"$DIR/server$i.err" &
    PIDS="$PIDS $!"
done
sleep 1
for i in $(seq 1 $PROCESSES); do
    PORT=$((18480 + i))
    taskset -c $((6 + (i - 1) * 4))-$((9 + (i - 1) * 4)) "$BUILD/server_load" --port $PORT --games $PER \
        --seconds 15 --warmup 5 --threads 4 &
done
wait %$((PROCESSES + 1)) 2>/dev/null || true
sleep 20
kill $PIDS
rm -rf "$DIR"
