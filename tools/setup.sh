#!/usr/bin/env bash
# Installs what the project needs on a fresh Debian machine: the multilib compiler, CMake, Ninja,
# GoogleTest's source, and the i386 builds of Google Benchmark, libpng and zlib; OSMesa's i386
# development package for the 3D engine's benchmark opponent (linked into bench/ only).
set -euo pipefail
need=()
dpkg -s g++-multilib >/dev/null 2>&1 || need+=(g++-multilib)
dpkg -s cmake >/dev/null 2>&1 || need+=(cmake)
dpkg -s ninja-build >/dev/null 2>&1 || need+=(ninja-build)
dpkg -s googletest >/dev/null 2>&1 || need+=(googletest)
for p in libbenchmark-dev libpng-dev zlib1g-dev libosmesa6-dev; do
    dpkg -s "$p:i386" >/dev/null 2>&1 || need+=("$p:i386")
done
if [ ${#need[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO dpkg --add-architecture i386
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
