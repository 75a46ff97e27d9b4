#!/usr/bin/env bash
# Runs two builds of the driver over every IR file of the tests and examples, in several output
# modes, and reports every file where their output, diagnostics or exit status differ: the check
# that a change leaves what the driver writes byte for byte as it was.
#   scripts/compare-outputs.sh OLD-zuvo-opt NEW-zuvo-opt [extra-mode ...]
# The modes are the text (custom and generic, with locations), the canonicalized text and
# bytecode versions 5 and 6; a file that holds '// -----' separators runs split, in the text
# modes only. An extra mode is a quoted list of driver flags.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
old=$1 new=$2
shift 2
modes=("" "--print-generic --print-debuginfo" "--canonicalize" "--emit-bytecode --bytecode-version=5"
  "--emit-bytecode --bytecode-version=6" "$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=0 differ=0
while IFS= read -r file; do
  files=$((files + 1))
  split=()
  grep -q '^// -----' "$file" && split=(--split-input-file)
  for mode in "${modes[@]}"; do
    # A file of several inputs has no single bytecode form.
    [[ ${#split[@]} -gt 0 && $mode == *--emit-bytecode* ]] && continue
    # shellcheck disable=SC2086
    for side in old new; do
      driver=${!side}
      (exec -a zuvo-opt "$driver" "${split[@]}" --allow-unregistered-dialect $mode "$file" ) >"$work/$side.out" 2>"$work/$side.err"
      echo "exit $?" >>"$work/$side.err"
    done
    if ! cmp -s "$work/old.out" "$work/new.out" || ! cmp -s "$work/old.err" "$work/new.err"; then
      differ=$((differ + 1))
      echo "differs: $file [${mode:-text}]"
    fi
  done
done < <(find "$root/test" "$root/examples" -name '*.zuvo' | sort)
echo "compare-outputs: $files files, $differ differing runs"
[ "$differ" -eq 0 ]
