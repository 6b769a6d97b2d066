#!/usr/bin/env python3
"""Compares skarvel-dump --xpath with xmllint --xpath on the valid documents of the W3C XML
conformance suite.

usage: xpath-agreement.py SKARVEL_DUMP [XMLCONF_DIR] [EXPR...]

For each expression (default: count(//*)) prints how many documents agree and lists those that
do not. Only results that are not node-sets compare (xmllint prints node-sets in its own form).
xmllint runs with --noent --loaddtd: skarvel-dump keeps entity references as nodes and XPath
looks through them, while libxml2's XPath does not enter entity reference nodes, so libxml2 must
substitute the entities to see the same elements. Documents that only one of the two loads
(XML 1.1 or fifth-edition names, which skarvel reads by the fourth edition's rules) are counted
apart.
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def valid_documents(xmlconf):
    with open(os.path.join(xmlconf, "xmlconf.xml"), encoding="utf-8") as f:
        top = f.read()
    docs = []
    for rel in re.findall(r'<!ENTITY\s+\S+\s+SYSTEM\s+"([^"]+)"', top):
        path = os.path.join(xmlconf, rel)
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        text = re.sub(r"^\s*<\?xml[^>]*\?>", "", text)
        root = ET.fromstring("<catalog>" + text + "</catalog>")
        base = os.path.dirname(path)
        for test in root.iter("TEST"):
            if test.get("TYPE") == "valid":
                doc = os.path.normpath(os.path.join(base, test.get("URI")))
                if os.path.isfile(doc):
                    docs.append(doc)
    return sorted(set(docs))


def run(cmd):
    p = subprocess.run(cmd, capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode("utf-8", "replace").strip()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    dump = sys.argv[1]
    xmlconf = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(__file__), "..", "..", "..", "shared", "xmlconf")
    exprs = sys.argv[3:] or ["count(//*)"]
    docs = valid_documents(xmlconf)
    status = 0
    for expr in exprs:
        agree, differ, refused = 0, [], []
        for doc in docs:
            rc_x, out_x = run(["xmllint", "--noent", "--loaddtd", "--xpath", expr, doc])
            rc_s, out_s = run([dump, "--xpath", expr, doc])
            if rc_x == 0 and rc_s == 0 and out_x == out_s:
                agree += 1
            elif (rc_x == 0) != (rc_s == 0):
                refused.append((doc, rc_x, out_x, rc_s, out_s))
            else:
                differ.append((doc, rc_x, out_x, rc_s, out_s))
        print(f"{expr}: {agree} of {len(docs)} documents agree, {len(differ)} differ, "
              f"{len(refused)} loaded by one side only")
        for doc, rc_x, out_x, rc_s, out_s in differ + refused:
            print(f"  {os.path.relpath(doc, xmlconf)}: xmllint {out_x!r} (exit {rc_x}), "
                  f"skarvel {out_s!r} (exit {rc_s})")
        status = status or (1 if differ else 0)
    sys.exit(status)


if __name__ == "__main__":
    main()
