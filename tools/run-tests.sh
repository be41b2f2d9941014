#!/usr/bin/env bash
# Installs what the build needs (tools/setup.sh), then builds the project and runs every test: the
# normal 32-bit build, then the address and undefined-behaviour sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)
for preset in default sanitize; do
    echo "=== $preset build ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
