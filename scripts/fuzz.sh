#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each of them for a
# bounded time, all at once, from its seed folders; fails when any of them finds a crash, a leak,
# an input slower than the per-input limit or memory use above the limit.
#   scripts/fuzz.sh [build-dir] [seconds per fuzzer]
# ZUVO_FUZZ_SECONDS also sets the time (default 60). What a run finds is kept in
# <build-dir>/fuzz-findings/<fuzzer>-* for reproduction: `<fuzzer> <file>` reruns one input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -n "${ZUVO_FIXED_LAYOUT:-}" ] || exec "$root/scripts/fixed-layout.sh" "$0" "$@"
dir=${1:-$root/build-fuzz}
seconds=${2:-${ZUVO_FUZZ_SECONDS:-60}}
rss_limit_mb=2048
input_timeout_s=10

"$root/scripts/install-deps.sh" --fuzz
config=(-DCMAKE_CXX_COMPILER=clang++ -DZUVO_BUILD_FUZZERS=ON -DZUVO_BUILD_BENCHMARKS=OFF -DZUVO_WERROR=ON)
# Configured first so that the fuzzers' manifests exist, then only the fuzzers (and the driver,
# which writes the bytecode seeds) are built.
cmake -S "$root" -B "$dir" -G Ninja "${config[@]}" >/dev/null
shopt -s nullglob
manifests=("$dir"/fuzzers/*.txt)
if [ ${#manifests[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets are configured in $dir" >&2
  exit 1
fi
targets=()
for manifest in "${manifests[@]}"; do targets+=("$(basename "$manifest" .txt)"); done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! ZUVO_BUILD_TARGETS="${targets[*]} zuvo-opt" "$root/scripts/build.sh" "$dir" "${config[@]}" >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "fuzz: the fuzz targets did not build" >&2
  exit 1
fi

# The bytecode of every piece of the IR fixtures that the driver reads (verified or not) seeds
# the bytecode reader's fuzzer.
bytecode_seeds="$dir/fuzz-seeds/bytecode"
pieces="$dir/fuzz-seeds/pieces"
rm -rf "$bytecode_seeds" "$pieces"
mkdir -p "$bytecode_seeds" "$pieces"
for fixture in "$dir"/fuzz-seeds/ir/*.zuvo; do
  name=$(basename "$fixture" .zuvo)
  awk -v prefix="$pieces/$name" 'BEGIN { n = 0; out = prefix "." n ".zuvo" }
    /^[ \t]*\/\/ -----[ \t]*$/ { close(out); n++; out = prefix "." n ".zuvo"; next }
    { print > out }' "$fixture"
done
for piece in "$pieces"/*.zuvo; do
  "$dir/tools/zuvo-opt/zuvo-opt" --allow-unregistered-dialect --no-verify --emit-bytecode -o "$bytecode_seeds/$(basename "$piece" .zuvo).zvb" \
    "$piece" >/dev/null 2>&1 || rm -f "$bytecode_seeds/$(basename "$piece" .zuvo).zvb"
done
echo "fuzz: $(ls "$bytecode_seeds" | wc -l) bytecode seeds from the IR fixtures"

findings="$dir/fuzz-findings"
mkdir -p "$findings"
pids=()
for manifest in "${manifests[@]}"; do
  name=$(basename "$manifest" .txt)
  mapfile -t lines < "$manifest"
  binary=${lines[0]}
  seeds=()
  for line in "${lines[@]:1}"; do [ -n "$line" ] && seeds+=("$line"); done
  # New inputs go into a corpus folder of the build; the seed folders are only read.
  corpus="$dir/fuzz-corpus/$name"
  mkdir -p "$corpus"
  "$binary" -max_total_time="$seconds" -rss_limit_mb="$rss_limit_mb" -timeout="$input_timeout_s" \
    -print_final_stats=1 -artifact_prefix="$findings/$name-" "$corpus" "${seeds[@]}" \
    > "$dir/fuzz-$name.log" 2>&1 &
  pids+=("$!")
done

failed=0
for i in "${!pids[@]}"; do
  name=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/fuzz-$name.log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $name ran ${seconds} s (${runs:-?} inputs) without a finding"
  else
    failed=$((failed + 1))
    echo "fuzz: $name FAILED; the end of its log ($dir/fuzz-$name.log):"
    tail -n 60 "$dir/fuzz-$name.log"
  fi
done
[ "$failed" -eq 0 ] || { echo "fuzz: $failed of ${#pids[@]} fuzzers failed; findings in $findings"; exit 1; }
