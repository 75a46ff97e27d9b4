#!/usr/bin/env bash
# Configures and builds into a build folder: scripts/build.sh [build-dir] [extra cmake args...]
# ZUVO_BUILD_TARGETS, when set, names the targets to build instead of all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$dir" -G Ninja "$@"
# One compile job per core, but no more than one per 2 GiB of memory: sanitizer builds of the
# larger test files need well over a gigabyte each.
cores=$(nproc)
mem_jobs=$(awk '/MemTotal/ { print int($2 / (2 * 1024 * 1024)) }' /proc/meminfo)
jobs=$(( mem_jobs > 0 && mem_jobs < cores ? mem_jobs : cores ))
targets=()
[ -z "${ZUVO_BUILD_TARGETS:-}" ] || targets=(--target ${ZUVO_BUILD_TARGETS})
cmake --build "$dir" -j "$jobs" "${targets[@]}"
