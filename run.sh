#!/usr/bin/env bash
# ./run.sh [FILE]: installs what is missing (Debian), builds the viewer into build/ and starts
# it, on FILE when one is given. Further arguments go to the viewer as well.
set -euo pipefail

# FILE is relative to where the user is, not to the repository.
args=()
if [ $# -gt 0 ]; then
  args=("$(realpath -m -- "$1")" "${@:2}")
fi
cd "$(dirname "$0")"

scripts/install-packages.sh cmake g++ make libgtest-dev libbenchmark-dev qt6-base-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! cmake --build build -j"$(nproc)" --target skarvel; then
  echo "run.sh: the viewer could not be built (see above)" >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display found; on a machine without one use: xvfb-run ./run.sh [FILE]" >&2
fi
exec ./build/viewer/skarvel "${args[@]}"
