#!/usr/bin/env bash
# Builds the fast suites with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ and
# runs them. Any sanitizer report stops the suite with a failure (-fno-sanitize-recover=all).
set -euo pipefail
cd "$(dirname "$0")/.."
suites=(test_core test_table test_single test_platform test_screens test_app test_ads test_common test_online_replies)
if [ ! -f build-sanitize/build.ninja ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALCOR_SANITIZE=ON
fi
cmake --build build-sanitize -j "$(nproc)" --target "${suites[@]}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1"
failed=0
for suite in "${suites[@]}"; do
  if ! (cd build-sanitize && "./$suite" --gtest_brief=1); then
    echo "sanitized $suite failed"
    failed=1
  fi
done
exit "$failed"
