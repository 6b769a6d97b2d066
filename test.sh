#!/usr/bin/env bash
# Installs what is missing (Debian), builds a normal and a sanitizer build, runs every test.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake g++ make libgtest-dev qt6-base-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZE=ON -DSKARVEL_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"

ctest --test-dir build -j"$jobs" --output-on-failure
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan -j"$jobs" --output-on-failure
