#!/usr/bin/env bash
# Regenerates every `.expected` file of the IR tests from the driver's output:
#   scripts/update-expected.sh [build-dir]
# Builds the driver first when the build folder has none. Review the change with `git diff`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
opt="$dir/tools/zuvo-opt/zuvo-opt"
[ -x "$opt" ] || ZUVO_BUILD_TARGETS=zuvo-opt "$root/scripts/build.sh" "$dir"
inputs=()
while IFS= read -r expected; do
  input="${expected%.expected}.zuvo"
  # Only IR tests (a file whose first line is a `// TEST:` header) have their output regenerated.
  [ -f "$input" ] && head -n 1 "$input" | grep -q '^// TEST:' && inputs+=("$input")
done < <(find "$root/test" "$root/examples" -name '*.expected' | sort)
python3 "$root/test/lib/IRTest/ir_test.py" --opt "$opt" --work "$dir/ir-tests-update" --update "${inputs[@]}"
echo "updated ${#inputs[@]} expected files"
