#!/bin/sh
# Runs the load generator against fresh servers on loopback and prints each load process's figures.
# Usage: bench/server_load/run.sh BUILD_DIR GAMES [DB]   (DB: a SQLite file name or postgresql://...)
# Settings from the environment:
#   SERVERS=1|2   server processes on the same database (PostgreSQL only for 2); with 2, seat 0 of every
#                 game talks to the first and seat 1 to the second
#   LOADS=N       load processes, the games split between them by their cores (default: 1, 2 above
#                 4,900 games)
#   PACE=human|heavy   a turn every 4-6 s per game (default), or a move every 2 s
#   SHARED=1      two seats on one connection (needed for 10,000 games on one server: the open-file
#                 limit is 20,000 per process): both seats of a game, or with SERVERS=2 the same seat
#                 of two games, so that each seat still talks to its own server
#   SECONDS_=S    measured seconds (default 15)
#   SERVER_CORES  cores of the server processes (default 0-5), THREADS their event loops in all
#                 (default 6, split between the processes)
#   LOAD_CORES    cores of each load process, one range per process (default "6-9 10-13")
#   LOAD_THREADS  event loops of each load process (default 4; with BUSY_POLL=1 one per core of its range)
#   IN_STEP=1     every game's turns start together and arrive in waves; by default each game's first
#                 turn takes what is left of a turn seen at a random moment, so the mix is the steady one
#   BUSY_POLL=1   the load's event loops poll without sleeping. On loopback the server's send runs the
#                 client's receive, and the wake-up of a client thread asleep in epoll_wait (an interrupt
#                 to its core) is paid inside that send; over a real network it is not. Each load loop
#                 then takes a whole core, so the load's CPU figure says nothing; the servers' does.
#   PG_CORES      cores to pin the PostgreSQL cluster of DB to (its postmaster and every process it
#                 has started; backends started later inherit them); default: not pinned
#   FIGURES=1     print the servers' store figures (batches, statements, conflicts, waits) of the
#                 measured seconds
set -eu
BUILD="$1"; GAMES="$2"; DB="${3:-bench.db}"
SERVERS="${SERVERS:-1}"
DEFAULT_LOADS=1; [ "$GAMES" -gt 4900 ] && DEFAULT_LOADS=2
LOADS="${LOADS:-$DEFAULT_LOADS}"
SERVER_CORES="${SERVER_CORES:-0-5}"
THREADS="${THREADS:-6}"
LOAD_CORES="${LOAD_CORES:-6-9 10-13}"
BUSY_POLL="${BUSY_POLL:-0}"
SECONDS_="${SECONDS_:-15}"
DIR=$(mktemp -d)
LIMITS="--seat-rate 1000 --seat-burst 1000 --new-game-rate 100000000 --join-rate 100000000 --max-connections-per-address 1000000 --log $DIR/requests.log"
LOAD_OPTIONS=""
[ "${PACE:-human}" = heavy ] && LOAD_OPTIONS="$LOAD_OPTIONS --heavy"
[ "${SHARED:-0}" = 1 ] && LOAD_OPTIONS="$LOAD_OPTIONS --shared-connection"
[ "${IN_STEP:-0}" = 1 ] && LOAD_OPTIONS="$LOAD_OPTIONS --in-step"
[ "$BUSY_POLL" = 1 ] && LOAD_OPTIONS="$LOAD_OPTIONS --busy-poll"
# The cores in a list such as 8-9,12.
core_count() { echo "$1" | tr ',' '\n' | awk -F- '{ n += (NF == 2 ? $2 - $1 + 1 : 1) } END { print n }'; }
if [ -n "${PG_CORES:-}" ]; then
    DATA=$(psql "$DB" -Atc "SHOW data_directory")
    MASTER=$(head -1 "$DATA/postmaster.pid")
    for pid in $MASTER $(pgrep -P "$MASTER"); do taskset -a -cp "$PG_CORES" "$pid" >/dev/null; done
fi
# CPU seconds (user and system) used so far by the given processes.
cpu_seconds() {
    for pid in "$@"; do cat "/proc/$pid/stat" 2>/dev/null; done |
        awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); s += $12 + $13 } END { printf "%.1f", s / hz }'
}
database_pids() {
    case "$DB" in
        postgres*)
            MASTER=$(head -1 "$(psql "$DB" -Atc "SHOW data_directory")/postmaster.pid")
            echo "$MASTER $(pgrep -P "$MASTER" | tr '\n' ' ')" ;;
    esac
}
. "$(dirname "$0")/../../scripts/server-port.sh"
PIDS=""
PORTS=""
for i in $(seq 1 "$SERVERS"); do
    taskset -c "$SERVER_CORES" "$BUILD/valcor-server" --listen 127.0.0.1:0 --db "$DB" --data-dir "$DIR" \
        --threads $((THREADS / SERVERS)) $LIMITS 2>"$DIR/server$i.err" &
    PIDS="$PIDS $!"
    PORTS="$PORTS $(server_port "$DIR/server$i.err" $!)"
done
set -- $PORTS
PORT1="$1"; PORT2="${2:-}"
# One load process per range of LOAD_CORES at most; the games are split in proportion to their cores.
ALL_LOAD_CORES=0
i=0
for cores in $LOAD_CORES; do
    i=$((i + 1))
    [ "$i" -gt "$LOADS" ] && break
    ALL_LOAD_CORES=$((ALL_LOAD_CORES + $(core_count "$cores")))
done
[ "$LOADS" -gt "$i" ] && LOADS=$i
GIVEN=0
LOAD_PIDS=""
i=0
for cores in $LOAD_CORES; do
    i=$((i + 1))
    [ "$i" -gt "$LOADS" ] && break
    SECOND=""
    [ "$SERVERS" = 2 ] && SECOND="--port2 $PORT2"
    THREADS_OF_LOAD="${LOAD_THREADS:-4}"
    [ "$BUSY_POLL" = 1 ] && THREADS_OF_LOAD="${LOAD_THREADS:-$(core_count "$cores")}"
    PER=$((GAMES * $(core_count "$cores") / ALL_LOAD_CORES))
    [ "$i" = "$LOADS" ] && PER=$((GAMES - GIVEN))
    GIVEN=$((GIVEN + PER))
    taskset -c "$cores" "$BUILD/server_load" --port "$PORT1" $SECOND --games $PER \
        --seconds "$SECONDS_" --warmup 5 --threads "$THREADS_OF_LOAD" $LOAD_OPTIONS >"$DIR/load$i.out" &
    LOAD_PIDS="$LOAD_PIDS $!"
done
if [ "${FIGURES:-0}" = 1 ]; then
    # The servers print their figures on SIGUSR1: once when the measured seconds start, once at their end.
    # (cat, not grep over the files: with one file grep -c prints no file name to split off.)
    until [ "$(cat "$DIR"/load*.out 2>/dev/null | grep -c "^set up")" -ge "$LOADS" ]; do
        sleep 0.2
    done
    sleep 5
    for pid in $PIDS; do kill -USR1 "$pid"; done
    # Offsets, not line counts: reading a log of hundreds of MiB while the load runs took the servers'
    # cores for long enough to show in the clients' p99.
    FROM=$(stat -c %s "$DIR/requests.log")
    DATABASE_PIDS=$(database_pids)
    CPU_SERVERS=$(cpu_seconds $PIDS); CPU_DATABASE=$(cpu_seconds $DATABASE_PIDS)
    sleep "$SECONDS_"
    for pid in $PIDS; do kill -USR1 "$pid"; done
    TO=$(stat -c %s "$DIR/requests.log")
    CPU_SERVERS=$(echo "$(cpu_seconds $PIDS) $CPU_SERVERS" | awk '{ print $1 - $2 }')
    CPU_DATABASE=$(echo "$(cpu_seconds $DATABASE_PIDS) $CPU_DATABASE" | awk '{ print $1 - $2 }')
fi
for pid in $LOAD_PIDS; do wait "$pid" || true; done
cat "$DIR"/load*.out | grep -v "^load CPU seconds"
if [ "$BUSY_POLL" = 1 ]; then
    echo "load loops poll without sleeping (BUSY_POLL=1): the servers' sends do not wake them, as over a real network"
else
    echo "load loops sleep in epoll_wait: the servers' CPU includes waking them in every reply's send (BUSY_POLL=1: not)"
fi
# Each load process tells its own CPU time: it may end before this script could read it.
CPU_LOADS=$(cat "$DIR"/load*.out | sed -n 's/^load CPU seconds in the measured time: //p' | awk '{ s += $1 } END { printf "%.1f", s }')
kill $PIDS
wait 2>/dev/null || true
if [ "${FIGURES:-0}" = 1 ]; then
    for i in $(seq 1 "$SERVERS"); do
        echo "server $i: $(grep "^store figures" "$DIR/server$i.err" | tail -1)"
    done
    echo "CPU seconds in the measured $SECONDS_ s: servers $CPU_SERVERS, database $CPU_DATABASE, load $CPU_LOADS"
    # Per request, over the requests the load processes counted in the same seconds: on a shared
    # machine this moves less than the rate or the latencies.
    REQUESTS=$(cat "$DIR"/load*.out | sed -n 's/^games .* requests \([0-9]*\) .*/\1/p' | awk '{ s += $1 } END { print s + 0 }')
    echo "$CPU_SERVERS $CPU_LOADS $REQUESTS" |
        awk '$3 > 0 { printf "CPU microseconds per request: servers %.1f, load %.1f (%d requests)\n", $1 * 1e6 / $3, $2 * 1e6 / $3, $3 }'
    # The time each request spent in the servers (from its arrival to its reply), from the request log.
    # The lines cut by either offset are left out.
    tail -c +"$((FROM + 1))" "$DIR/requests.log" | head -c "$((TO - FROM))" | sed '1d;$d' |
        sed -n 's/.* \([0-9]*\)us$/\1/p' | sort -n |
        awk '{ v[NR] = $1 } END { if (NR) printf "in the servers: p50 %.2f ms  p99 %.2f ms  max %.2f ms\n",
             v[int(NR * 0.5)] / 1000, v[int(NR * 0.99)] / 1000, v[NR] / 1000 }'
fi
grep -h "store:" "$DIR"/server*.err | sort | uniq -c | head -5 || true
rm -rf "$DIR"
