#!/usr/bin/env bash
# Makes the seed corpora in OUT (a build directory, never the repository):
#   reader/  every document, DTD and entity of the conformance suite, each behind one option
#            byte, the option sets taken in turn;
#   uri/     base and reference pairs, one per line pair;
#   dotsegments/  a few paths of dot segments;
#   dom/     a few short programs for the DOM interpreter;
#   xpath/   expressions over small documents, behind an option byte.
# Usage: seeds.sh XMLCONF OUT
set -euo pipefail
xmlconf=$1
out=$2
mkdir -p "$out/reader" "$out/uri" "$out/dotsegments" "$out/dom" "$out/xpath"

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
x=0
doc='<!DOCTYPE r [<!ATTLIST a id ID #IMPLIED><!ENTITY e "t<b/>">]><r xmlns:p="urn:p" xml:lang="en"><a id="i1" n="2">x&e;<![CDATA[y]]></a><p:a/><!--c--><?pi d?></r>'
while IFS= read -r expr; do
  printf "\\x$(printf %02x $((x % 8)))" >"$out/xpath/$x"
  printf '%s\n%s' "$expr" "$doc" >>"$out/xpath/$x"
  x=$((x + 1))
done <<'EXPRS'
count(//*) + sum(//@n) div 3
//a[@id='i1']/following::node()[last()]
id('i1 i2')/preceding-sibling::*[1] | //p:*
substring(normalize-space(string(/)), 2, 1 div 0)
//text()[contains(., 'y')]/ancestor-or-self::*[lang('en')]/namespace::*
translate(name(//processing-instruction('pi')), 'pi', 'PI') = 'PI' and $n > 1
round(-0.5) * (1 div 0) mod 3 != number($s) or not(//comment())
(//node())[position() mod 2 = 1][last()]/self::node()/..
EXPRS
echo "reader: $i, uri: $n, dotsegments: $d, dom: 5, xpath: $x seeds in $out"
