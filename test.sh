#!/usr/bin/env bash
# Installs what is missing (Debian), builds a normal and a sanitizer build, runs every test.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-packages.sh cmake g++ make libgtest-dev libbenchmark-dev qt6-base-dev

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZE=ON -DSKARVEL_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"

ctest --test-dir build -j"$jobs" --output-on-failure
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan -j"$jobs" --output-on-failure
