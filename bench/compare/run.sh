#!/usr/bin/env bash
# Load-time comparison of skarvel-dump with xmllint, libxml2, pugixml and expat on the generated
# benchmark documents. See bench/compare/README.md.
#
#   bench/compare/run.sh [--reps N] [--tiers "1 20"] [--timeout S] [--no-callgrind] [BUILD_DIR]
#
# BUILD_DIR (default: build-bench in the repository) is configured in Release mode when it holds
# no build yet; skarvel-dump is (re)built in it. Everything generated goes under BUILD_DIR/compare.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
shared=${SKARVEL_SHARED_DIR:-$repo/../shared}
jobs=${JOBS:-4}

reps=5
tiers="1 20"
timeout=60
callgrind=1
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps=$2; shift 2 ;;
    --tiers) tiers=${2//,/ }; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --no-callgrind) callgrind=0; shift ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 64 ;;
    *) build=$1; shift ;;
  esac
done
build=$(realpath -m "${build:-$repo/build-bench}")
work=$build/compare

# What the peers and the measuring need (Debian package names).
"$repo"/scripts/install-packages.sh cmake g++ make python3 libxml2-dev libxml2-utils libexpat1-dev libpugixml-dev valgrind

# Skarvel. A build that fails (or a skarvel-dump that does not build yet) leaves the peers to be
# measured; skarvel-dump's cells then read "failed".
mkdir -p "$build" "$work"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSKARVEL_VIEWER=OFF -DSKARVEL_TESTS=OFF \
    -DSKARVEL_BENCH=OFF >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
fi
dump=$build/tools/skarvel-dump
if ! cmake --build "$build" --target skarvel-dump -j"$jobs" >"$build/skarvel-dump.build.log" 2>&1; then
  if [ -x "$dump" ]; then
    echo "WARNING: building skarvel-dump failed (see $build/skarvel-dump.build.log); measuring the binary of an earlier build" >&2
  else
    echo "WARNING: skarvel-dump could not be built (see $build/skarvel-dump.build.log); its cells will read failed" >&2
  fi
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$repo" diff --quiet HEAD 2>/dev/null || commit="$commit+changes"

# The peer loaders: benchmark code only, a project of their own.
if ! { cmake -S "$here" -B "$work/peers" -DCMAKE_BUILD_TYPE=Release >"$work/peers.log" 2>&1 &&
       cmake --build "$work/peers" -j"$jobs" >>"$work/peers.log" 2>&1; }; then
  cat "$work/peers.log" >&2
  exit 1
fi

# The documents: the generator's own output for the chosen size tiers, made once.
corpus=$work/corpus
"$here"/corpus.sh "$shared/bench/gen_corpus.py" "$corpus" "$tiers"

cg=()
[ "$callgrind" -eq 1 ] || cg=(--no-callgrind)
exec python3 "$here/compare.py" --dump "$dump" --peers "$work/peers" --corpus "$corpus" \
  --out "$work/results" --reps "$reps" --timeout "$timeout" "${cg[@]}" \
  --note "skarvel-dump: $dump ($build_type build, commit $commit)"
