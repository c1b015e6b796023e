#!/bin/sh
# valcor-server beside the bare Beast server, on the same cores in one run: wrk polls check-ins
# (valcor-server: game_check_in.php of both seats of GAMES started games, in turn; the bare server:
# any request, answered with a check-in reply of the same size) at each number of connections, and
# the table gives each server's requests per second, p99 and CPU time per request, and valcor-server's
# share of the bare rate.
# Usage: bench/bare_server/compare.sh BUILD_DIR [GAMES]   (GAMES default 1000)
# Settings from the environment:
#   SERVER_CORES  cores of both servers (default 0,1), each with 2 event loops
#   LOAD_CORES    cores of wrk (default 4-7), which runs 4 threads
#   CONNECTIONS   the numbers of connections to measure (default "100 1000 10000")
#   SECONDS_      measured seconds per figure (default 10)
#   LOG=1         valcor-server writes its request log to a file, as in production (default); 0: none
#   BARE_PORT, VALCOR_PORT   the two servers' ports (default 18490 and 18491), so that two runs can
#                 go on at once
set -eu
BUILD="$1"; GAMES="${2:-1000}"
SERVER_CORES="${SERVER_CORES:-0,1}"
LOAD_CORES="${LOAD_CORES:-4-7}"
CONNECTIONS="${CONNECTIONS:-100 1000 10000}"
SECONDS_="${SECONDS_:-10}"
BARE_PORT="${BARE_PORT:-18490}"
VALCOR_PORT="${VALCOR_PORT:-18491}"
ulimit -n "$(ulimit -Hn)"  # 10,000 connections need as many descriptors on each side
DIR=$(mktemp -d)
LOG_OPTION="--log $DIR/requests.log"
[ "${LOG:-1}" = 0 ] && LOG_OPTION="--log none"
taskset -c "$SERVER_CORES" "$BUILD/bare_server" --port "$BARE_PORT" --threads 2 2>"$DIR/bare.err" &
BARE=$!
taskset -c "$SERVER_CORES" "$BUILD/valcor-server" --listen "127.0.0.1:$VALCOR_PORT" --db "$DIR/games.db" --data-dir "$DIR" --threads 2 \
    --seat-rate 1000000 --seat-burst 1000000 --new-game-rate 100000000 --join-rate 100000000 --max-connections-per-address 1000000 \
    $LOG_OPTION 2>"$DIR/valcor.err" &
VALCOR=$!
sleep 1
taskset -c "$LOAD_CORES" "$BUILD/server_load" --port "$VALCOR_PORT" --games "$GAMES" --urls "$DIR/urls" >/dev/null
cat >"$DIR/urls.lua" <<LUA
local urls = {}
for line in io.lines("$DIR/urls") do urls[#urls + 1] = line end
local next_url = 0
function setup(thread) next_url = math.random(#urls) end
function init() next_url = math.random(#urls) end
function request()
    next_url = next_url % #urls + 1
    return wrk.format("GET", urls[next_url])
end
LUA
# CPU clock ticks (user and system) a process has used so far.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# requests/s, p99 in ms, and the server's CPU microseconds per request of one wrk run. The CPU per
# request is disturbed less than the rate by other work on a shared machine.
measure() {
    BEFORE=$(ticks "$4")
    taskset -c "$LOAD_CORES" wrk -t4 -c"$2" -d"${SECONDS_}s" --latency $3 "http://127.0.0.1:$1/" >"$DIR/wrk.out" 2>/dev/null
    AFTER=$(ticks "$4")
    awk -v ticks=$((AFTER - BEFORE)) -v hz="$(getconf CLK_TCK)" '
             / requests in / { requests = $1 }
             /Requests\/sec/ { rate = $2 }
             $1 == "99%" { v = $2; if (v ~ /us$/) p = v / 1000; else if (v ~ /ms$/) p = v + 0; else p = v * 1000 }
             END { printf "%.0f %.2f %.1f", rate, p, (requests > 0 ? ticks / hz * 1e6 / requests : 0) }' "$DIR/wrk.out"
}
printf "%-12s %-32s %-32s %s\n" connections "bare req/s (p99 ms, CPU us/req)" "valcor req/s (p99 ms, CPU us/req)" "share"
for connections in $CONNECTIONS; do
    set -- $(measure "$BARE_PORT" "$connections" "" $BARE)
    BARE_RATE=$1; BARE_P99=$2; BARE_CPU=$3
    set -- $(measure "$VALCOR_PORT" "$connections" "-s $DIR/urls.lua" $VALCOR)
    VALCOR_RATE=$1; VALCOR_P99=$2; VALCOR_CPU=$3
    printf "%-12s %-32s %-32s %s\n" "$connections" "$BARE_RATE ($BARE_P99, $BARE_CPU)" "$VALCOR_RATE ($VALCOR_P99, $VALCOR_CPU)" \
        "$(echo "$VALCOR_RATE $BARE_RATE" | awk '{ printf "%.2f", ($2 > 0 ? $1 / $2 : 0) }')"
done
STATUSES=$(awk '{ print $6 }' "$DIR/requests.log" 2>/dev/null | sort | uniq -c | tr '\n' ' ')
[ -n "$STATUSES" ] && echo "valcor-server statuses (count status): $STATUSES"
kill $BARE $VALCOR
wait 2>/dev/null || true
rm -rf "$DIR"
