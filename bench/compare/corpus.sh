#!/usr/bin/env bash
# Makes the benchmark documents of the generator for the given size tiers (in MB) in CORPUS,
# unless the folder already holds them for these tiers and this generator.
#   bench/compare/corpus.sh GENERATOR CORPUS "1 20"
set -euo pipefail
gen=$1
corpus=$2
tiers=$3
stamp="tiers=$tiers generator=$(sha256sum "$gen" | cut -c1-16)"
if [ "$(cat "$corpus/.stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "generating documents (tiers: $tiers MB) in $corpus ..." >&2
  rm -rf "$corpus"
  mkdir -p "$corpus"
  read -ra tier_list <<<"$tiers"
  python3 - "$gen" "$corpus" "${tier_list[@]}" <<'EOF'
import os, sys
gen, out, tiers = sys.argv[1], sys.argv[2], [float(t) for t in sys.argv[3:]]
sys.dont_write_bytecode = True  # leave the generator's folder as it is
sys.path.insert(0, os.path.dirname(gen))
import gen_corpus
gen_corpus.TIERS = tuple(int(t) if t.is_integer() else t for t in tiers)
sys.argv = [gen, out]
gen_corpus.main()
EOF
  echo "$stamp" >"$corpus/.stamp"
fi
