#!/usr/bin/env bash
# Builds the program, the demonstration ROM and the skin in build/, not the
# tests and benchmarks that make most of a full build (for tools/run.sh and
# tools/screenshot.sh). A tree configured here leaves the tests out, so that
# configuring needs none of their packages; one that tools/test.sh made keeps
# them.
set -euo pipefail
cd "$(dirname "$0")/.."

options=()
if [ ! -f build/CMakeCache.txt ]; then
    options+=(-DBUILD_TESTING=OFF)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}"
cmake --build build -j "$(nproc)" --target pelrin demo_rom skin
