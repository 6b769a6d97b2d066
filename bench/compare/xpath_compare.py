#!/usr/bin/env python3
"""Runs the XPath query comparison of bench/compare/xpath.sh and prints the table.

For each document and query: Skarvel's query time on the loaded document (the first
evaluation, which also makes the nodes loading left packed, and the best of the repetitions),
pugixml's best query time on its loaded document, and the best wall time of the whole
`xmllint --xpath` process (loading included). The goals: every Skarvel query (first
evaluation) faster than xmllint's whole run, and at least half of pugixml's query speed
(Skarvel's best time at most twice pugixml's). The results of the three must agree.
"""
import argparse
import os
import subprocess
import sys
import time

QUERIES = [
    ("records-20M.xml", "count(//*)"),
    ("records-20M.xml", "string(//order[@id='40000']/customer)"),
    ("records-20M.xml", "count(//order/line[2])"),
    ("records-20M.xml", "string(/export/order[last()]/@date)"),
    ("records-20M.xml", "sum(//line/@qty)"),
    ("records-20M.xml", "count(//*[@country='JP'])"),
    ("text-20M.xml", "count(//*)"),
    ("text-20M.xml", "count(//text()[contains(., 'harbour')])"),
    ("text-20M.xml", "count(//p[contains(., 'Smith & Wesson')])"),
    ("ns-20M.xml", "count(//*[local-name()='rect'])"),
]


def lines(cmd):
    out = subprocess.run(cmd, capture_output=True, check=True, timeout=600).stdout.decode("utf-8")
    return [l.split("\t") for l in out.splitlines()]


def same(a, b):
    """Equal results; xmllint writes large numbers with an exponent (1.20206e+06), which
    XPath's string() does not, so numbers compare as numbers to xmllint's six digits."""
    if a == b:
        return True
    try:
        x, y = float(a), float(b)
    except ValueError:
        return False
    return abs(x - y) <= 1e-5 * max(abs(x), abs(y))


def xmllint(path, expr, reps):
    best, value = None, None
    for _ in range(reps):
        start = time.perf_counter()
        p = subprocess.run(["xmllint", "--xpath", expr, path], capture_output=True, timeout=600)
        ms = (time.perf_counter() - start) * 1000
        best = ms if best is None else min(best, ms)
        value = p.stdout.decode("utf-8").strip()
    return best, value


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--skarvel", required=True)
    ap.add_argument("--pugixml", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--out")
    ap.add_argument("--note", default="")
    a = ap.parse_args()

    rows = []
    for doc in dict.fromkeys(d for d, _ in QUERIES):
        path = os.path.join(a.corpus, doc)
        exprs = [q for d, q in QUERIES if d == doc]
        sk = lines([a.skarvel, path, str(a.reps)] + exprs)
        pg = lines([a.pugixml, path, str(a.reps)] + exprs)
        for (expr, first, best, value), (_, pbest, pvalue) in zip(sk, pg):
            xbest, xvalue = xmllint(path, expr, a.reps)
            rows.append((doc, expr, float(first), float(best), float(pbest), xbest, value, pvalue, xvalue))

    out = []
    out.append(f"XPath queries, best of {a.reps} ({a.note})")
    out.append(f"{'document':<16} {'query':<42} {'skarvel 1st':>11} {'best':>8} {'pugixml':>8} "
               f"{'xmllint':>8} {'pugi/sk':>8} {'xl/sk 1st':>9}  result")
    goals = True
    for doc, expr, first, best, pbest, xbest, value, pvalue, xvalue in rows:
        agree = value == pvalue and same(value, xvalue)
        ratio_p = pbest / best if best > 0 else float("inf")
        ratio_x = xbest / first if first > 0 else float("inf")
        ok = ratio_p >= 0.5 and ratio_x > 1 and agree
        goals = goals and ok
        note = "" if agree else f"  DIFFERENT: pugixml {pvalue!r}, xmllint {xvalue!r}"
        out.append(f"{doc:<16} {expr:<42} {first:>9.1f}ms {best:>6.1f}ms {pbest:>6.1f}ms "
                   f"{xbest:>6.0f}ms {ratio_p:>8.2f} {ratio_x:>9.1f}  {value}{note}{'' if ok else '  (goal missed)'}")
    out.append("pugi/sk: pugixml's query time over Skarvel's best (goal at least 0.5); "
               "xl/sk 1st: xmllint's whole run over Skarvel's first evaluation (goal above 1)")
    out.append("all goals met" if goals else "some goals missed")
    text = "\n".join(out)
    print(text)
    if a.out:
        os.makedirs(os.path.dirname(a.out), exist_ok=True)
        with open(a.out, "w") as f:
            f.write(text + "\n")


if __name__ == "__main__":
    main()
