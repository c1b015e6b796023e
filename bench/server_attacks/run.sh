#!/bin/sh
# The outside audit's attacks against the built valcor-server, each on a server of its own on
# loopback with a fresh data folder: descriptors, slow and half-sent requests, bodies, crafted
# pictures, code guessing, rematch seats, moves the server must refuse, names, picture numbers, and
# the limits of two processes on one PostgreSQL database. Prints what each saw (CPU, other clients'
# latency, memory) and PASS or FAIL; exits non-zero when one fails. Run by hand; takes about 3 min.
# Usage: bench/server_attacks/run.sh BUILD_DIR [ATTACK,...]
#   VALCOR_TEST_PG_URL   the PostgreSQL cluster for the two-process attacks
#                        (VALCOR_TEST_PG_URL="$(scripts/postgres-for-tests.sh)"); without it they fail
#   CORES                cores for the script and its servers (default 14)
set -eu
BUILD="$1"
ONLY="${2:-}"
CORES="${CORES:-14}"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
"$BUILD/attack_jpegs" "$DIR"
uptime
exec taskset -c "$CORES" python3 "$(dirname "$0")/attacks.py" --server "$BUILD/valcor-server" --jpegs "$DIR" \
    ${ONLY:+--only "$ONLY"}
