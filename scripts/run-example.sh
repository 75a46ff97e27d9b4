#!/usr/bin/env bash
# Builds the project and runs its main job on the sample in examples/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
"$root/scripts/build.sh" "$dir"
if [ -x "$dir/tools/zuvo-opt/zuvo-opt" ]; then
  "$dir/tools/zuvo-opt/zuvo-opt" "$root/examples/launches.zuvo"
else
  # Without the driver, the main job is the unit-test suite.
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
fi
