#!/usr/bin/env bash
# Peak memory (maximum resident set) and time of skarvel-dump on the hostile documents of
# tests/xmlread/hostile_test.cpp at their full sizes, and on a document that reads a 100 MB
# external parameter entity twice, generated into OUT (a build folder).
# Status is skarvel-dump's: 0 loaded, 1 fatal error, 2 validity errors (the documents declare
# nothing to validate against).
# Usage: hostile-memory.sh SKARVEL_DUMP OUT
set -euo pipefail
dump=$1
out=$2
mkdir -p "$out"
python3 - "$out" <<'PY'
import sys, os
out = sys.argv[1]
def put(name, text):
    with open(os.path.join(out, name), 'w') as f:
        f.write(text)
n = 1000000
put('deep.xml', '<d>' * n + 'bottom' + '</d>' * n)
put('attributes.xml', '<d' + ''.join(" a%d='%d'" % (i, i) for i in range(100000)) + '/>')
put('namespaces.xml', '<d' + ''.join(" xmlns:p%d='urn:%d' p%d:a='%d'" % (i, i, i, i) for i in range(70000)) + '/>')
big = 'x' * 50000000
put('text.xml', '<d>' + big + '</d>')
put('attribute.xml', "<d a='" + big + "'/>")
laughs = "<!DOCTYPE d [<!ENTITY l0 'ha'>" + ''.join(
    "<!ENTITY l%d '%s'>" % (l, ('&l%d;' % (l - 1)) * 10) for l in range(1, 10)) + "]><d>&l9;</d>"
put('laughs.xml', laughs)
put('quadratic.xml', "<!DOCTYPE d [<!ENTITY big '" + 'x' * 50000 + "'>]><d>" + '&big;' * 50000 + '</d>')
put('big.ent', '<!-- a line of comment that fills the entity -->\n' * 2000000 + "<!ENTITY last 'end'>\n")
put('pe.xml', "<!DOCTYPE d [<!ENTITY % big SYSTEM 'big.ent'> %big; %big;]><d>&last;</d>")
PY
printf '%-16s %-20s %10s %8s %s\n' document options peak_KB seconds status
for doc in deep attributes namespaces text attribute laughs quadratic pe; do
  for opts in "" "--expand-entities" "--validate --namespaces"; do
    [ "$doc" = namespaces ] && [ "${opts#*--namespaces}" = "$opts" ] && continue
    status=0
    /usr/bin/time -f '%M %e' -o "$out/time.txt" "$dump" --noout $opts "$out/$doc.xml" 2>/dev/null || status=$?
    read -r kb secs < <(tail -n 1 "$out/time.txt")
    printf '%-16s %-20s %10s %8s %s\n' "$doc" "${opts:-none}" "$kb" "$secs" "$status"
  done
done
