#!/usr/bin/env python3
"""Compares the output of two skarvel-dump programs byte for byte, in every output mode and with
the reader options (MODES), over every document of the W3C XML conformance suite and over
damaged copies of them.

usage: dumps.py [--jobs N] [--timeout S] [--work DIR] [--show N] OLD_DUMP NEW_DUMP [XMLCONF_DIR]

A document is every *.xml file of the suite (test documents, their expected outputs and the
catalogs); the .dtd and .ent files are read through them. Each document also gets damaged
copies, made in a copy of the suite beside the originals (so that relative references still
resolve): cut at a third, at two thirds and before its last byte, a byte inverted, a byte's
lowest bit flipped and a byte deleted. Both programs run on every copy in every mode, one
process each, from the copy's root with relative paths, and their stdout, stderr and exit status
must be equal. A run that outlives the timeout counts as a difference unless both time out;
those are listed apart.

The copies go to a temporary folder under WORK, removed at the end. WORK defaults to the folder
above NEW_DUMP's, which is the build folder for BUILD/tools/skarvel-dump. Prints a summary and
the first differences; every difference is written to WORK/dumps-differences.txt. Exit 0 when
nothing differs, 1 otherwise.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time

XPATHS = ("count(//*)", "//@*", "//text()", "name(/*)")
MODES = [(), ("--positions", "--tree"), ("--canonical",), ("--noout",), ("--validate",), ("--namespaces",),
         ("--expand-entities",), ("--preserve-whitespace",), ("--ignore-comments",), ("--cdata-as-text",),
         ("--disallow-doctype",), ("--max-chars", "100"), ("--external", "none"), ("--external", "below"),
         ("--nocatalog",),
         ("--validate", "--namespaces", "--positions", "--tree"),
         ("--expand-entities", "--cdata-as-text", "--ignore-comments", "--preserve-whitespace"),
         ("--canonical", "--namespaces", "--validate")]
MODES += [("--xpath", e) for e in XPATHS] + [("--namespaces", "--xpath", "//*")]

# name, and what it does to the bytes
DAMAGES = (("cut1of3", lambda b: b[:len(b) // 3]),
           ("cut2of3", lambda b: b[:2 * len(b) // 3]),
           ("cutlast", lambda b: b[:-1]),
           ("invert", lambda b: flip(b, len(b) // 2, 0xFF)),
           ("bit0", lambda b: flip(b, 3 * len(b) // 5, 0x01)),
           ("delete", lambda b: b[:2 * len(b) // 5] + b[2 * len(b) // 5 + 1:]))


def flip(data, at, mask):
    if not data:
        return data
    return data[:at] + bytes([data[at] ^ mask]) + data[at + 1:]


def damaged_name(rel, damage):
    stem, ext = os.path.splitext(rel)
    return f"{stem}.{damage}{ext}"


def make_copies(xmlconf, root):
    """Copies the suite to root and adds the damaged copies; returns every document's relative
    path, the damaged ones after the originals."""
    shutil.copytree(xmlconf, root, symlinks=True)
    originals = sorted(os.path.relpath(os.path.join(d, f), root)
                       for d, _, files in os.walk(root) for f in files if f.endswith(".xml"))
    damaged = []
    for rel in originals:
        with open(os.path.join(root, rel), "rb") as f:
            data = f.read()
        for name, damage in DAMAGES:
            out = damaged_name(rel, name)
            with open(os.path.join(root, out), "wb") as f:
                f.write(damage(data))
            damaged.append(out)
    return originals, damaged


def run(dump, mode, doc, root, timeout):
    try:
        p = subprocess.run([dump, *mode, doc], cwd=root, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=timeout)
    except subprocess.TimeoutExpired:
        return ("timeout", b"", b"")
    return (p.returncode, p.stdout, p.stderr)


def first_difference(a, b):
    """The first line where two outputs differ, from each, shortened."""
    la, lb = a.split(b"\n"), b.split(b"\n")
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else b"<end>"
        y = lb[i] if i < len(lb) else b"<end>"
        if x != y:
            short = lambda s: s[:160].decode("utf-8", "backslashreplace")
            return f"line {i + 1}: old {short(x)!r} / new {short(y)!r}"
    return "same lines"


def compare_document(old, new, doc, root, timeout):
    """Runs both programs in every mode on one document; returns (differences, both timed out)."""
    differences, timeouts = [], []
    for mode in MODES:
        a, b = run(old, mode, doc, root, timeout), run(new, mode, doc, root, timeout)
        where = f"{doc} [{' '.join(mode) or 'default'}]"
        if a[0] == "timeout" and b[0] == "timeout":
            timeouts.append(where)
            continue
        what = [f"exit {a[0]} / {b[0]}"] if a[0] != b[0] else []
        what += [f"{name}: {first_difference(x, y)}" for name, x, y in (("stdout", a[1], b[1]), ("stderr", a[2], b[2]))
                 if x != y]
        if what:
            differences.append((where, what))
    return differences, timeouts


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("old", help="the skarvel-dump program before")
    ap.add_argument("new", help="the skarvel-dump program after")
    ap.add_argument("xmlconf", nargs="?", default=os.path.join(
        os.environ.get("SKARVEL_SHARED_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared")),
        "xmlconf"), help="the suite's xmlconf folder")
    ap.add_argument("--jobs", type=int, default=8, help="documents compared at once (default 8)")
    ap.add_argument("--timeout", type=int, default=20, help="seconds a run may take (default 20)")
    ap.add_argument("--work", help="folder for the copies (default: NEW_DUMP's build folder)")
    ap.add_argument("--show", type=int, default=20, help="differences printed (default 20)")
    args = ap.parse_args()
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    for p in (old, new):
        if not os.access(p, os.X_OK):
            ap.error(f"{p} is not a program")
    if not os.path.isfile(os.path.join(args.xmlconf, "xmlconf.xml")):
        ap.error(f"{args.xmlconf} is not the suite's xmlconf folder")
    work = os.path.abspath(args.work or os.path.dirname(os.path.dirname(new)))

    start = time.monotonic()
    tmp = tempfile.mkdtemp(prefix="dumps-compare-", dir=work)
    try:
        root = os.path.join(tmp, "xmlconf")
        originals, damaged = make_copies(args.xmlconf, root)
        docs = originals + damaged
        print(f"{len(originals)} documents and {len(damaged)} damaged copies, {len(MODES)} modes: "
              f"{len(docs) * len(MODES)} runs of each program ({args.jobs} at once)", file=sys.stderr, flush=True)
        differences, timeouts = [], []
        # processes, not threads: spawning this many programs keeps one interpreter busy
        with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
            n = len(docs)
            jobs = pool.map(compare_document, [old] * n, [new] * n, docs, [root] * n, [args.timeout] * n,
                            chunksize=16)
            for i, (d, t) in enumerate(jobs, 1):
                differences += d
                timeouts += t
                if i % 2000 == 0:
                    print(f"  {i} of {n} ...", file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(tmp)

    report = os.path.join(work, "dumps-differences.txt")
    with open(report, "w") as f:
        for where, what in differences:
            f.write(where + "\n" + "".join(f"  {w}\n" for w in what))
    print(f"old: {old}\nnew: {new}\nsuite: {os.path.abspath(args.xmlconf)}")
    print(f"{len(originals)} documents, {len(damaged)} damaged copies ({', '.join(n for n, _ in DAMAGES)}), "
          f"{len(MODES)} modes:")
    for mode in MODES:
        print(f"  {' '.join(mode) or '(default tree)'}")
    print(f"{len(docs) * len(MODES)} comparisons in {time.monotonic() - start:.0f} s: {len(differences)} differ")
    if timeouts:
        print(f"{len(timeouts)} runs timed out ({args.timeout} s) in both programs, not compared:")
        print("".join(f"  {t}\n" for t in timeouts), end="")
    for where, what in differences[:args.show]:
        print(where + "\n" + "".join(f"  {w}\n" for w in what), end="")
    if len(differences) > args.show:
        print(f"... {len(differences) - args.show} more")
    print(f"(every difference: {report})")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
