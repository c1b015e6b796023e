#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each: a bounded fuzzing run on a copy
# of its fixed corpus, then every input of the fixed corpus once. The targets: hostile server replies
# fed to the online table, and hostile requests fed to the server's request handling. Exits non-zero
# on a crash, a sanitizer report or a broken invariant; the failing input is kept in
# build-fuzz/fuzz-artifacts/<target>/.
#   VALCOR_FUZZ_SECONDS  length of each fuzzing run (default 45)
#   VALCOR_FUZZ_JOBS     parallel fuzzing processes (default: half the processors, at most 8)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${VALCOR_FUZZ_SECONDS:-45}"
jobs="${VALCOR_FUZZ_JOBS:-$(( $(nproc) / 2 > 8 ? 8 : ($(nproc) / 2 < 1 ? 1 : $(nproc) / 2) ))}"
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVALCOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build-fuzz --target fuzz_online_replies fuzz_server_requests -j "$(nproc)"

# fuzz TARGET CORPUS DICTIONARY
fuzz() {
  local target="build-fuzz/$1" corpus="$2" dict="$3"
  local artifacts="build-fuzz/fuzz-artifacts/$1"
  mkdir -p "$artifacts"
  local work
  work="$(mktemp -d)"
  cp "$corpus"/* "$work"/
  echo "$1: fuzzing for ${seconds}s with $jobs processes"
  "$target" -fork="$jobs" -max_total_time="$seconds" -max_len=20000 -timeout=20 -rss_limit_mb=2048 \
    -dict="$dict" -artifact_prefix="$artifacts/" -print_final_stats=1 "$work" \
    >"$artifacts/fuzz.log" 2>&1 || { tail -60 "$artifacts/fuzz.log"; rm -rf "$work"; echo "$1: fuzzing found a failure (see $artifacts/)"; exit 1; }
  rm -rf "$work"
  grep -E "^(#[0-9]+: |INFO: fuzzed for|stat::)" "$artifacts/fuzz.log" | tail -3 || true
  echo "$1: replaying the fixed corpus"
  "$target" -runs=0 -timeout=20 -artifact_prefix="$artifacts/" "$corpus" >"$artifacts/replay.log" 2>&1 ||
    { tail -60 "$artifacts/replay.log"; echo "$1: the fixed corpus fails (see $artifacts/)"; exit 1; }
  grep -E "INITED|DONE" "$artifacts/replay.log" | tail -2 || true
}

fuzz fuzz_online_replies tests/online/fuzz/corpus tests/online/fuzz/replies.dict
fuzz fuzz_server_requests tests/server/fuzz/corpus tests/server/fuzz/requests.dict
echo "fuzz: no failure"
