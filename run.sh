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

packages=(cmake g++ make libgtest-dev qt6-base-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "run.sh: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! cmake --build build -j"$(nproc)" --target skarvel; then
  echo "run.sh: the viewer could not be built (see above)" >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display found; on a machine without one use: xvfb-run ./run.sh [FILE]" >&2
fi
exec ./build/viewer/skarvel "${args[@]}"
