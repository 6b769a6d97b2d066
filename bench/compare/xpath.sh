#!/usr/bin/env bash
# XPath query times of Skarvel next to pugixml's XPath (query time on a loaded document) and
# `xmllint --xpath` (the whole process) on the 20 MB generated documents. See
# bench/compare/README.md.
#
#   bench/compare/xpath.sh [--reps N] [BUILD_DIR]
#
# BUILD_DIR (default: build-bench in the repository) is configured in Release mode when it holds
# no build yet, with the benchmarks on; bench_xpath_queries is (re)built in it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
shared=${SKARVEL_SHARED_DIR:-$repo/../shared}
jobs=${JOBS:-4}

reps=5
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps=$2; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "xpath.sh: unknown option $1" >&2; exit 64 ;;
    *) build=$1; shift ;;
  esac
done
build=$(realpath -m "${build:-$repo/build-bench}")
work=$build/compare

"$repo"/scripts/install-packages.sh cmake g++ make python3 libxml2-dev libxml2-utils libexpat1-dev \
  libpugixml-dev libbenchmark-dev

mkdir -p "$build" "$work"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSKARVEL_VIEWER=OFF -DSKARVEL_TESTS=OFF \
    >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
else
  cmake -S "$repo" -B "$build" -DSKARVEL_BENCH=ON >"$build/configure.log" 2>&1
fi
cmake --build "$build" --target bench_xpath_queries -j"$jobs" >"$build/bench_xpath_queries.build.log" 2>&1 ||
  { tail -20 "$build/bench_xpath_queries.build.log" >&2; exit 1; }
if ! { cmake -S "$here" -B "$work/peers" -DCMAKE_BUILD_TYPE=Release >"$work/peers.log" 2>&1 &&
       cmake --build "$work/peers" -j"$jobs" >>"$work/peers.log" 2>&1; }; then
  cat "$work/peers.log" >&2
  exit 1
fi

corpus=$work/corpus
"$here"/corpus.sh "$shared/bench/gen_corpus.py" "$corpus" "1 20"

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$repo" diff --quiet HEAD 2>/dev/null || commit="$commit+changes"
exec python3 "$here/xpath_compare.py" --skarvel "$build/bench/bench_xpath_queries" \
  --pugixml "$work/peers/query_pugixml" --corpus "$corpus" --reps "$reps" \
  --out "$work/results/xpath.txt" --note "skarvel: $build_type build, commit $commit"
