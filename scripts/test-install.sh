#!/usr/bin/env bash
# Installs a configured build and builds and runs an outside client against the installed
# package:  scripts/test-install.sh <build-dir> [--add-subdirectory]
# With --add-subdirectory the client takes the source tree in with add_subdirectory instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: scripts/test-install.sh <build-dir> [--add-subdirectory]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "${2:-}" = "--add-subdirectory" ]; then
  cmake -S "$root/test/install" -B "$work/client" -G Ninja -DZUVO_SOURCE_DIR="$root" \
    ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER}
else
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  cmake -S "$root/test/install" -B "$work/client" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix"
fi
cmake --build "$work/client" -j "$(nproc)"
"$work/client/zuvo-client"
echo "the outside client built and ran against the package"
