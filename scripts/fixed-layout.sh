#!/usr/bin/env bash
# Runs a command with address-space randomisation off, where the machine allows it:
#   scripts/fixed-layout.sh command [args...]
# The sanitizer runtimes of the compilers used here place their shadow memory at fixed
# addresses, which a kernel randomising mappings with more bits than they were built for can
# already occupy: ThreadSanitizer then stops with "unexpected memory mapping" and
# AddressSanitizer crashes at random. The setting passes to every child the command starts
# (a build that lists its tests by running them, ctest and the tests themselves).
set -euo pipefail
export ZUVO_FIXED_LAYOUT=1
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$@"
fi
exec "$@"
