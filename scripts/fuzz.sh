#!/usr/bin/env bash
# Builds the reply fuzz target with clang into build-fuzz/ and runs it: a bounded fuzzing run on a
# copy of the fixed corpus, then every input of the fixed corpus once. Exits non-zero on a crash,
# a sanitizer report or a broken table; the failing input is kept in build-fuzz/fuzz-artifacts/.
#   VALCOR_FUZZ_SECONDS  length of the fuzzing run (default 45)
#   VALCOR_FUZZ_JOBS     parallel fuzzing processes (default: half the processors, at most 8)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${VALCOR_FUZZ_SECONDS:-45}"
jobs="${VALCOR_FUZZ_JOBS:-$(( $(nproc) / 2 > 8 ? 8 : ($(nproc) / 2 < 1 ? 1 : $(nproc) / 2) ))}"
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVALCOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build-fuzz --target fuzz_online_replies -j "$(nproc)"

target=build-fuzz/fuzz_online_replies
corpus=tests/online/fuzz/corpus
artifacts=build-fuzz/fuzz-artifacts
mkdir -p "$artifacts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$corpus"/* "$work"/

echo "fuzzing for ${seconds}s with $jobs processes"
"$target" -fork="$jobs" -max_total_time="$seconds" -max_len=20000 -timeout=20 -rss_limit_mb=2048 \
  -dict=tests/online/fuzz/replies.dict -artifact_prefix="$artifacts/" -print_final_stats=1 "$work" \
  >"$artifacts/fuzz.log" 2>&1 || { tail -60 "$artifacts/fuzz.log"; echo "fuzzing found a failure (see $artifacts/)"; exit 1; }
grep -E "^(#[0-9]+: |INFO: fuzzed for|stat::)" "$artifacts/fuzz.log" | tail -3 || true

echo "replaying the fixed corpus"
"$target" -runs=0 -timeout=20 -artifact_prefix="$artifacts/" "$corpus" >"$artifacts/replay.log" 2>&1 ||
  { tail -60 "$artifacts/replay.log"; echo "the fixed corpus fails (see $artifacts/)"; exit 1; }
grep -E "INITED|DONE" "$artifacts/replay.log" | tail -2 || true
echo "fuzz: no failure"
