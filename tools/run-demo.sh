#!/usr/bin/env bash
# Builds the project and runs the demo: the display driver on the emulated board draws a test
# desktop and the board's scan-out is written to a PNG file. Arguments go to the demo
# (e.g. --mode 800x600x32 --out desktop.png). With --gl it runs the GL demo instead, a plain
# OpenGL program on the OpenGL runtime (further arguments, e.g. --out gldemo.png, go to it;
# --gl --compare draws one scene on the board and in software and compares the pictures).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default >/dev/null
if [[ "${1:-}" == "--gl" ]]; then
    shift
    cmake --build --preset default -j "$(nproc)" --target kvxgldemo
    exec build/default/tools/kvxgldemo "$@"
fi
cmake --build --preset default -j "$(nproc)" --target kvxdemo
exec build/default/tools/kvxdemo "$@"
