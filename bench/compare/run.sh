#!/usr/bin/env bash
# Load-time comparison of skarvel-dump with xmllint, libxml2, pugixml and expat, and load-and-walk
# comparison of Skarvel with pugixml and libxml2, on the generated benchmark documents. See
# bench/compare/README.md.
#
#   bench/compare/run.sh [--reps N] [--tiers "1 20"] [--timeout S] [--no-callgrind] [BUILD_DIR]
#
# BUILD_DIR (default: build-bench in the repository) is configured in Release mode when it holds
# no build yet, and with the benchmarks on; skarvel-dump and bench_xmlread_walk are (re)built in it.
# Everything generated goes under BUILD_DIR/compare.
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
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 64 ;;
    *) build=$1; shift ;;
  esac
done
build=$(realpath -m "${build:-$repo/build-bench}")
work=$build/compare

# What the peers and the measuring need (Debian package names).
"$repo"/scripts/install-packages.sh cmake g++ make python3 libxml2-dev libxml2-utils libexpat1-dev libpugixml-dev \
  valgrind libbenchmark-dev

# Skarvel. A build that fails (or a program that does not build yet) leaves the others to be
# measured; the program's cells then read "failed". The walk program is one of the benchmarks: a
# build made without them is reconfigured with them (only the two programs are built).
mkdir -p "$build" "$work"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSKARVEL_VIEWER=OFF -DSKARVEL_TESTS=OFF \
    -DSKARVEL_BENCH=ON >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
elif ! grep -q '^SKARVEL_BENCH:BOOL=ON$' "$build/CMakeCache.txt"; then
  cmake -S "$repo" -B "$build" -DSKARVEL_BENCH=ON >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; exit 1; }
fi
build_program() {  # TARGET PATH
  if ! cmake --build "$build" --target "$1" -j"$jobs" >"$build/$1.build.log" 2>&1; then
    if [ -x "$2" ]; then
      echo "WARNING: building $1 failed (see $build/$1.build.log); measuring the binary of an earlier build" >&2
    else
      echo "WARNING: $1 could not be built (see $build/$1.build.log); its cells will read failed" >&2
    fi
  fi
}
dump=$build/tools/skarvel-dump
walk=$build/bench/bench_xmlread_walk
build_program skarvel-dump "$dump"
build_program bench_xmlread_walk "$walk"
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
exec python3 "$here/compare.py" --dump "$dump" --walk "$walk" --peers "$work/peers" --corpus "$corpus" \
  --out "$work/results" --reps "$reps" --timeout "$timeout" "${cg[@]}" \
  --note "skarvel-dump and bench_xmlread_walk: $build ($build_type build, commit $commit)"
