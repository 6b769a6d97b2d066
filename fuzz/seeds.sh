#!/usr/bin/env bash
# Makes the seed corpora in OUT (a build directory, never the repository):
#   reader/  every document, DTD and entity of the conformance suite, each behind one option
#            byte, the option sets taken in turn;
#   uri/     base and reference pairs, one per line pair;
#   dotsegments/  a few paths of dot segments;
#   dom/     a few short programs for the DOM interpreter.
# Usage: seeds.sh XMLCONF OUT
set -euo pipefail
xmlconf=$1
out=$2
mkdir -p "$out/reader" "$out/uri" "$out/dotsegments" "$out/dom"

i=0
while IFS= read -r -d '' f; do
  [ "$(stat -c %s "$f")" -le 65536 ] || continue
  printf "\\x$(printf %02x $((i % 64)))" >"$out/reader/$i"
  cat "$f" >>"$out/reader/$i"
  i=$((i + 1))
done < <(find "$xmlconf" -type f \( -name '*.xml' -o -name '*.dtd' -o -name '*.ent' \) -print0 | sort -z)

n=0
while IFS= read -r line; do
  printf '%b' "$line" >"$out/uri/$n"
  n=$((n + 1))
done <<'PAIRS'
file:///a/b/c.xml\n../d/e.dtd
http://u:p@host:8080/p/q?x=1#f\n//other/path
file:///C:/dir/f.xml\nsub/g.ent
/abs/name%20with%25escapes\n./x/../y
file://server/share/x.dtd\n?q
urn:isbn:123\n#frag
http://h:99999/x\nhttp://h:port/y
file:/rel/a.xml\nb%00c
/dir/a#b?c:d\n
c:\\dir\\file.xml\n..\\up.dtd
PAIRS

d=0
for p in 'a/b/../c' './../a/./b/' 'a/../../b/..' '../x/y/../../z/.' 'a//b/..//.'; do
  printf '%s' "$p" >"$out/dotsegments/$d"
  d=$((d + 1))
done

for s in 000102030405 01000a0b0c0d0e0f1011 0300090009010d0e1415 03011b001c1d1e1f 0100140014001300; do
  printf '%s' "$s" | xxd -r -p >"$out/dom/$s"
done
echo "reader: $i, uri: $n, dotsegments: $d, dom: 5 seeds in $out"
