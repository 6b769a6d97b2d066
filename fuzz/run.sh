#!/usr/bin/env bash
# Runs one fuzz target from the fuzz build directory for SECONDS with WORKERS processes, over
# its working corpus (work/TARGET, where new inputs go) and its seeds (corpus/TARGET).
# Findings land in artifacts/TARGET/, the output in runs/TARGET/ (one fuzz-N.log per worker)
# and logs/, and one line per run in logs/times.txt.
# A dictionary fuzz/TARGET.dict is used when there is one.
# Usage: run.sh BUILD_DIR TARGET SECONDS [WORKERS]
set -euo pipefail
build=$1
target=$2
seconds=$3
workers=${4:-1}
cd "$build"
mkdir -p "work/$target" "artifacts/$target" logs "runs/$target"
case $target in
  reader) max_len=16384 ;;
  *) max_len=4096 ;;
esac
dict=()
[ -f "$(dirname "$0")/$target.dict" ] && dict=(-dict="$(cd "$(dirname "$0")" && pwd)/$target.dict")
start=$(date -u +%FT%TZ)
status=0
# Each target in a folder of its own, where libFuzzer writes the logs of its workers.
(cd "runs/$target" && ../../fuzz_"$target" -max_total_time="$seconds" -max_len="$max_len" \
  -timeout=10 -rss_limit_mb=2048 -jobs="$workers" -workers="$workers" "${dict[@]}" \
  -artifact_prefix="../../artifacts/$target/" "../../work/$target" "../../corpus/$target") \
  >"logs/$target-$start.log" 2>&1 || status=$?
echo "$target start=$start end=$(date -u +%FT%TZ) workers=$workers status=$status" >>logs/times.txt
