#!/usr/bin/env bash
# Builds the project and runs the demo: the display driver on the emulated board draws a test
# desktop and the board's scan-out is written to a PNG file. Arguments go to the demo
# (e.g. --mode 800x600x32 --out desktop.png).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kvxdemo
exec build/default/tools/kvxdemo "$@"
