#!/usr/bin/env bash
# The long run of the server's request fuzz target: at least a million inputs (RUNS, default
# 1,000,000) spread over JOBS processes (default 4) that each start from the fixed corpus, then the
# figures: inputs run, inputs per second, coverage reached and the corpus grown. Exits non-zero on a
# crash, a sanitizer report or a broken invariant; the failing input is kept in
# build-fuzz/fuzz-artifacts/long/. Builds the target with clang into build-fuzz/ like scripts/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${RUNS:-1000000}"
jobs="${JOBS:-4}"
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVALCOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build-fuzz --target fuzz_server_requests -j "$jobs"
artifacts=build-fuzz/fuzz-artifacts/long
rm -rf "$artifacts"
mkdir -p "$artifacts"
per_job=$(( (runs + jobs - 1) / jobs ))
started=$(date +%s.%N)
status=0
for job in $(seq 1 "$jobs"); do
  work="$artifacts/corpus$job"
  mkdir -p "$work"
  cp tests/server/fuzz/corpus/* "$work"/
  build-fuzz/fuzz_server_requests -runs="$per_job" -seed="$job" -max_len=20000 -timeout=20 -rss_limit_mb=2048 \
    -dict=tests/server/fuzz/requests.dict -artifact_prefix="$artifacts/" -print_final_stats=1 "$work" \
    >"$artifacts/job$job.log" 2>&1 &
done
for job in $(seq 1 "$jobs"); do wait -n || status=1; done
elapsed=$(echo "$(date +%s.%N) $started" | awk '{ printf "%.1f", $1 - $2 }')
total=$(cat "$artifacts"/job*.log | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ s += $1 } END { print s + 0 }')
coverage=$(cat "$artifacts"/job*.log | sed -n 's/.*DONE *cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p' | sort -n | tail -1)
corpus=$(cat "$artifacts"/corpus*/* 2>/dev/null | wc -c)
echo "request fuzzing: $total inputs in $jobs processes in ${elapsed} s ($(echo "$total $elapsed" | awk '{ printf "%.0f", $1 / $2 }') inputs/s)"
echo "coverage (edges, features) of the best process: ${coverage:-none}; corpora grown to $(ls "$artifacts"/corpus*/ | wc -l) inputs, $corpus bytes"
if [ "$status" != 0 ] || [ "$total" -lt "$runs" ]; then
  grep -h -A20 -E "ERROR|broken" "$artifacts"/job*.log | head -40
  echo "request fuzzing found a failure (see $artifacts/)"
  exit 1
fi
echo "request fuzzing: no failure"
