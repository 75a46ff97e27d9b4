#!/usr/bin/env bash
# Builds the concurrency stress tests under ThreadSanitizer in their own build folder and runs
# them: a short run, since only that one test target is built and run.
#   scripts/tsan.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -n "${ZUVO_FIXED_LAYOUT:-}" ] || exec "$root/scripts/fixed-layout.sh" "$0" "$@"
dir=${1:-$root/build-tsan}
target=ZUVOConcurrencyStressTests
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! ZUVO_BUILD_TARGETS=$target "$root/scripts/build.sh" "$dir" -DZUVO_WERROR=ON \
    -DZUVO_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "tsan: the ThreadSanitizer build failed" >&2
  exit 1
fi
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$dir/test/zuvo/Concurrency/$target" 2>&1
