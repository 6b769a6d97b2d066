#!/usr/bin/env python3
"""Loads the generated documents with skarvel-dump and with peer XML loaders, and loads and walks
them with Skarvel's, pugixml's and libxml2's walk programs, interleaving the runs, and writes
tables of median times, throughput, peak memory and time ratios.

Each run is one process: the time is the wall time from spawning it to reaping it, the peak
memory is the child's ru_maxrss. run.sh builds everything and calls this script; it can also be
run on its own (see --help).
"""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

MB = 1e6
SMALL, SMALL_REPS = 5 * MB, 3  # small documents are cheap to load and noisier: more runs
TINY = "tiny.xml"  # start-up and fixed footprint of each loader
MEASURE_RUN = None  # the launcher, set from --peers
KINDS = ("records", "records-utf16", "text", "ns", "dtd")


# ---- loaders ---------------------------------------------------------------------------------
class Loader:
    def __init__(self, name, argv, ok_codes=(0,), huge_flag=None):
        self.name, self.argv, self.ok_codes, self.huge_flag = name, argv, ok_codes, huge_flag

    def command(self, doc):
        # libxml2 refuses more than 256 levels of nesting unless told to lift its limits.
        extra = [self.huge_flag] if self.huge_flag and os.path.basename(doc).startswith("deep-") else []
        return self.argv + extra + [doc]


def make_walkers(args):
    """The load-and-walk programs; each prints what it visited (see walk_counts)."""
    return [Loader("skarvel walk", [args.walk]),
            Loader("pugixml walk", [os.path.join(args.peers, "walk_pugixml")]),
            Loader("libxml2 walk", [os.path.join(args.peers, "walk_libxml2")], huge_flag="--huge")]


def make_loaders(args):
    xmllint = shutil.which("xmllint")
    peers = [Loader("xmllint", [xmllint, "--noout"], huge_flag="--huge") if xmllint else None,
             Loader("libxml2", [os.path.join(args.peers, "load_libxml2")], huge_flag="--huge"),
             Loader("pugixml", [os.path.join(args.peers, "load_pugixml")]),
             Loader("expat", [os.path.join(args.peers, "load_expat")])]
    skarvel = Loader("skarvel", [args.dump, "--noout"])
    # Validation is measured on the documents that have a DTD; exit 2 (validity errors) still
    # means the document was loaded and checked.
    validating = [Loader("skarvel --validate", [args.dump, "--noout", "--validate"], ok_codes=(0, 2)),
                  Loader("xmllint --valid", [xmllint, "--noout", "--valid"], ok_codes=(0, 3, 4)) if xmllint else None]
    return skarvel, [p for p in peers if p], [v for v in validating if v]


# ---- one run ---------------------------------------------------------------------------------
class Failure(Exception):
    pass


def run_once(argv, errpath, timeout, ok_codes):
    """Runs argv once through measure_run; returns (seconds, max RSS in bytes, CPU seconds) or
    raises Failure."""
    out = subprocess.run([MEASURE_RUN, str(timeout), errpath] + argv,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True).stdout.split()
    status, wall_ns, rss_kb, cpu_ns = out[0], int(out[1]), int(out[2]), int(out[3])
    if status == "timeout":
        raise Failure(f"timeout after {timeout} s")
    if status == "cannot-run":
        raise Failure(f"cannot run {argv[0]}")
    code = int(status)
    if code < 0:
        raise Failure(f"killed by signal {-code} ({signal.Signals(-code).name})" + first_line(errpath))
    if code not in ok_codes:
        raise Failure(f"exit {code}" + first_line(errpath))
    return wall_ns / 1e9, rss_kb * 1024, cpu_ns / 1e9


def walk_counts(walker, doc, timeout):
    """What a walk program visited: its "name number ..." line as a dict, or None when it fails."""
    try:
        out = subprocess.run(walker.command(doc), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True, timeout=timeout).stdout.split()
    except (OSError, subprocess.TimeoutExpired):
        return None
    try:
        return {out[i]: int(out[i + 1]) for i in range(0, len(out) - 1, 2)}
    except ValueError:
        return None


def first_line(path):
    try:
        with open(path, "rb") as f:
            line = f.read(400).decode("utf-8", "replace").strip().splitlines()
    except OSError:
        return ""
    return f": {line[0]}" if line else ""


# ---- measuring -------------------------------------------------------------------------------
def measure_document(doc, loaders, reps, args, errdir):
    """Interleaves the loaders on one document: one untimed warm-up each (which also finds the
    loaders that fail), then reps rounds, the order rotated each round."""
    results = {}
    live = []
    for ld in loaders:
        errpath = os.path.join(errdir, f"{os.path.basename(doc)}.{ld.name.replace(' ', '')}.stderr")
        try:
            run_once(ld.command(doc), errpath, args.timeout, ld.ok_codes)
            results[ld.name] = {"times": [], "rss": [], "cpu": []}
            live.append((ld, errpath))
        except Failure as f:
            results[ld.name] = {"failed": str(f)}
    for r in range(reps):
        k = r % len(live) if live else 0
        for ld, errpath in live[k:] + live[:k]:
            res = results[ld.name]
            if "failed" in res:
                continue
            try:
                t, rss, cpu = run_once(ld.command(doc), errpath, args.timeout, ld.ok_codes)
            except Failure as f:
                results[ld.name] = {"failed": str(f)}
                continue
            res["times"].append(t)
            res["rss"].append(rss)
            res["cpu"].append(cpu)
    for res in results.values():
        if "failed" not in res:
            res["median_s"] = statistics.median(res["times"])
            res["peak_rss"] = max(res["rss"])
    return results


def documents(corpus):
    tiers = sorted({f.rsplit("-", 1)[1][:-4] for f in os.listdir(corpus)
                    if f.startswith("records-") and not f.startswith("records-utf16-")},
                   key=lambda lab: float(lab[:-1]) * (1e6 if lab[-1] == "M" else 1e3))
    docs = [os.path.join(corpus, f"{k}-{t}.xml") for t in tiers for k in KINDS]
    docs.append(os.path.join(corpus, "deep-100k.xml"))
    return [d for d in docs if os.path.exists(d)]


def callgrind(doc, loaders, outdir):
    """Instruction counts of one run per loader; function profiles of Skarvel's two."""
    os.makedirs(outdir, exist_ok=True)
    counts = {}
    for ld in loaders:
        out = os.path.join(outdir, f"callgrind.{ld.name.replace(' ', '')}.out")
        cmd = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + ld.command(doc)
        proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        total = None
        if os.path.exists(out):
            with open(out) as f:
                for line in f:
                    if line.startswith(("totals:", "summary:")):
                        total = int(line.split()[1])
        if proc.returncode not in ld.ok_codes or total is None:
            counts[ld.name] = {"failed": f"exit {proc.returncode}"}
            continue
        counts[ld.name] = {"instructions": total, "profile": out}
        if ld.name in ("skarvel", "skarvel walk"):
            ann = subprocess.run(["callgrind_annotate", "--inclusive=no", out],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
            path = os.path.join(outdir, f"{ld.name.replace(' ', '')}.annotate.txt")
            with open(path, "w") as f:
                f.write(ann)
            counts[ld.name]["annotate"] = path
            counts[ld.name]["hot"] = hot_functions(ann, 12)
    return counts


def hot_functions(annotate, n):
    """The first n functions of callgrind_annotate's self-cost listing, as "cost (share) name"
    without the file, the object and the argument list."""
    rows, started = [], False
    for line in annotate.splitlines():
        if "file:function" in line:
            started = True
            continue
        if not started or not line.strip() or line.startswith("-"):
            continue
        m = re.match(r"\s*([\d,]+) \(\s*([\d.]+%)\)\s+[^:]*:(.*?)(?: \[[^\]]*\])?$", line)
        if m:
            name = m.group(3)
            rows.append(f"{m.group(1):>12} {m.group(2):>6}  {name.split('(')[0] or name}")
        if len(rows) == n:
            break
    return rows


# ---- the table -------------------------------------------------------------------------------
def ratio(results, a, b):
    """Median over the rounds of a's time divided by b's, or None when either failed. Each round
    runs every loader back to back, so a slow spell of the machine mostly cancels out."""
    x, y = results.get(a, {"failed": ""}), results.get(b, {"failed": ""})
    if "failed" in x or "failed" in y:
        return None
    return statistics.median(p / q for p, q in zip(x["times"], y["times"]))


def table(data, names, baseline, refs):
    """One row per document and loader; the time ratio column divides the time of refs[name]
    (a Skarvel loader) by the row's loader's."""
    lines = []
    head = f"{'document':<24}{'MB':>7}  {'loader':<19}{'median ms':>10}{'best ms':>9}{'MB/s':>8}" \
           f"{'skarvel/x':>11}{'peak MB':>9}{'mem x':>7}{'net x':>7}"
    lines += [head, "-" * len(head)]
    for doc, entry in data.items():
        size, results = entry["size"], entry["results"]
        first = True
        for name in names:
            res = results.get(name)
            if res is None:
                continue
            label = f"{doc:<24}{size / MB:>7.2f}  " if first else " " * 33
            first = False
            if "failed" in res:
                lines.append(f"{label}{name:<19}{'failed':>10}")
                continue
            ref = refs[name]
            r = ratio(results, ref, name)
            shown = "-" if name == ref else "failed" if r is None else f"{r:.2f}"
            # "skarvel --validate" starts up as "skarvel" does
            base = baseline.get(name if name in baseline else name.split()[0], {}).get("peak_rss")
            net = f"{(res['peak_rss'] - base) / size:.2f}" if base is not None else "-"
            lines.append(f"{label}{name:<19}{res['median_s'] * 1e3:>10.1f}{min(res['times']) * 1e3:>9.1f}"
                         f"{size / MB / res['median_s']:>8.1f}{shown:>11}"
                         f"{res['peak_rss'] / MB:>9.1f}{res['peak_rss'] / size:>7.2f}{net:>7}")
    return lines


def percent(r):
    return "failed" if r is None else f"{(r - 1) * 100:+.0f}%"


def validation_table(data):
    lines = [f"{'document':<24}{'skarvel ms':>11}{'--validate':>11}{'cost':>8}"
             f"{'xmllint ms':>12}{'--valid':>9}{'cost':>8}"]
    lines.append("-" * len(lines[0]))
    for doc, entry in data.items():
        r = entry["results"]
        if "skarvel --validate" not in r:
            continue
        ms = lambda n: "failed" if "failed" in r.get(n, {"failed": ""}) else f"{r[n]['median_s'] * 1e3:.1f}"
        lines.append(f"{doc:<24}{ms('skarvel'):>11}{ms('skarvel --validate'):>11}"
                     f"{percent(ratio(r, 'skarvel --validate', 'skarvel')):>8}"
                     f"{ms('xmllint'):>12}{ms('xmllint --valid'):>9}"
                     f"{percent(ratio(r, 'xmllint --valid', 'xmllint')):>8}")
    return lines


def judged(doc, goal, value, ok):
    return f"{doc:<24} {goal:<34}" + ("failed" if value is None else f"{value} {'ok' if ok else 'MISSED'}")


def speed(results, a, b):
    """a's throughput as a multiple of b's (1 / the time ratio), or None when either failed."""
    t = ratio(results, a, b)
    return t and 1 / t


def peak_multiple(results, name, size):
    res = results.get(name, {"failed": ""})
    return None if "failed" in res else res["peak_rss"] / size


def targets(data, validating_active):
    """The goals of the load-time work, each judged on this run."""
    lines = []

    def line(doc, goal, value, ok):
        lines.append(judged(doc, goal, value, ok))

    for doc, entry in data.items():
        r, size = entry["results"], entry["size"]
        kind = doc.rsplit("-", 1)[0]
        for peer, goal in (("libxml2", 1.5), ("pugixml", 0.5)):
            if peer == "pugixml" and kind not in ("records", "text"):
                continue
            t = ratio(r, "skarvel", peer)  # Skarvel's throughput as a multiple of the peer's is 1/t
            line(doc, f"throughput vs {peer} >= {goal:.2f}x:", t and f"{1 / t:.2f}x", t and 1 / t >= goal)
        if kind in ("records", "text") and size >= 10 * MB:  # below, the fixed footprint dominates
            sk = r.get("skarvel", {"failed": ""})
            m = None if "failed" in sk else sk["peak_rss"] / size
            line(doc, "peak memory <= 4.00x file:", m and f"{m:.2f}x", m and m <= 4)
        if "skarvel --validate" in r:
            if not validating_active:
                lines.append(f"{doc:<24} {'validation cost <= 30%:':<34}n/a (validation not active)")
                continue
            c = ratio(r, "skarvel --validate", "skarvel")
            line(doc, "validation cost <= 30%:", c and percent(c), c and c <= 1.3)
    return lines


# The goals of the load-and-walk work, judged on the 20 MB documents (and on deep-100k): for each
# document kind, (what, loader, peer or None, goal, at least or at most).
WALK_GOALS = {
    "records": [("walk speed vs pugixml", "skarvel walk", "pugixml walk", 0.5, True),
                ("walk peak memory", "skarvel walk", None, 5, False),
                ("load speed vs pugixml", "skarvel", "pugixml", 0.75, True)],
    "ns": [("walk speed vs pugixml", "skarvel walk", "pugixml walk", 0.5, True),
           ("walk peak memory", "skarvel walk", None, 5, False)],
    "dtd": [("walk speed vs pugixml", "skarvel walk", "pugixml walk", 0.5, True)],
    "text": [("walk speed vs pugixml", "skarvel walk", "pugixml walk", 0.8, True),
             ("load speed vs pugixml", "skarvel", "pugixml", 0.6, True)],
    "deep": [("load speed vs libxml2", "skarvel", "libxml2", 1.5, True)],
}


def walk_targets(data):
    lines = []
    for doc, entry in data.items():
        r, size = entry["results"], entry["size"]
        kind = doc.rsplit("-", 1)[0]
        if kind != "deep" and size < 10 * MB:
            continue
        for what, name, peer, goal, at_least in WALK_GOALS.get(kind, []):
            if peer:
                v = speed(r, name, peer)
                text = f"{what} >= {goal:.2f}x:"
            else:
                v = peak_multiple(r, name, size)
                text = f"{what} <= {goal:.2f}x file:"
            ok = v is not None and (v >= goal if at_least else v <= goal)
            lines.append(judged(doc, text, v and f"{v:.2f}x", ok))
    return lines


COUNTED = ("elements", "attributes", "texts")


def counts_table(data, walkers):
    """What each walk program visited; a count of elements, attributes or texts that differs from
    pugixml's is marked with *."""
    lines = [f"{'document':<24}{'walker':<15}{'elements':>10}{'attributes':>12}{'texts':>10}{'blanks':>9}"
             f"{'others':>9}{'length':>11}"]
    lines.append("-" * len(lines[0]))
    for doc, entry in data.items():
        counts = entry.get("counts", {})
        ref = counts.get("pugixml walk")
        for i, w in enumerate(walkers):
            c = counts.get(w.name)
            label = f"{doc if i == 0 else '':<24}{w.name:<15}"
            if c is None:
                lines.append(label + f"{'failed':>10}")
                continue
            cell = lambda k, width: f"{str(c[k]) + ('*' if ref and c.get(k) != ref.get(k) else ''):>{width}}"
            length = c.get("units", c.get("bytes", 0))
            lines.append(label + cell("elements", 10) + cell("attributes", 12) + cell("texts", 10)
                         + f"{c.get('blanks', '-'):>9}{c.get('others', '-'):>9}{length:>11}")
    return lines


def validation_active(dump, corpus, errdir):
    """Whether skarvel-dump --validate reports a plainly invalid document (exit 2)."""
    probe = os.path.join(corpus, "probe-invalid.xml")
    with open(probe, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]>\n<a><c/></a>\n')
    try:
        run_once([dump, "--noout", "--validate", probe], os.path.join(errdir, "probe-invalid.stderr"), 10, (2,))
        return True
    except Failure:
        return False


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--dump", required=True, help="the skarvel-dump program")
    ap.add_argument("--walk", required=True, help="the bench_xmlread_walk program")
    ap.add_argument("--peers", required=True,
                    help="directory of load_libxml2, load_pugixml, load_expat, walk_pugixml, walk_libxml2")
    ap.add_argument("--corpus", required=True, help="directory of the generated documents")
    ap.add_argument("--out", required=True, help="directory for the results")
    ap.add_argument("--reps", type=int, default=5,
                    help=f"timed runs per loader and document (default 5; {SMALL_REPS} times as many "
                         f"below {SMALL / MB:g} MB)")
    ap.add_argument("--timeout", type=int, default=60, help="seconds before a run counts as failed")
    ap.add_argument("--no-callgrind", action="store_true", help="skip the instruction counts")
    ap.add_argument("--note", default="", help="a line saying what was measured (build, commit)")
    args = ap.parse_args()
    if args.reps < 1:
        ap.error("--reps must be at least 1")
    if not os.path.isdir(args.corpus):
        ap.error(f"no corpus directory {args.corpus} (run.sh generates it)")
    global MEASURE_RUN
    MEASURE_RUN = os.path.join(args.peers, "measure_run")

    os.makedirs(args.out, exist_ok=True)
    errdir = os.path.join(args.out, "stderr")
    os.makedirs(errdir, exist_ok=True)
    skarvel, peers, validating = make_loaders(args)
    loaders = [skarvel] + peers
    walkers = make_walkers(args)

    tiny = os.path.join(args.corpus, TINY)
    with open(tiny, "w") as f:
        f.write('<?xml version="1.0"?>\n<r/>\n')
    baseline = measure_document(tiny, loaders + walkers, SMALL_REPS * args.reps, args, errdir)

    active = validation_active(args.dump, args.corpus, errdir)
    data = {}
    for doc in documents(args.corpus):
        name = os.path.basename(doc)
        extra = validating if name.startswith("dtd-") else []
        print(f"measuring {name} ...", file=sys.stderr, flush=True)
        size = os.path.getsize(doc)
        reps = args.reps * (SMALL_REPS if size < SMALL else 1)
        data[name] = {"size": size, "reps": reps,
                      "results": measure_document(doc, loaders + extra + walkers, reps, args, errdir),
                      "counts": {w.name: walk_counts(w, doc, args.timeout) for w in walkers}}

    cg = {}
    cg_doc = os.path.join(args.corpus, "records-1M.xml")
    if not args.no_callgrind and os.path.exists(cg_doc) and shutil.which("valgrind"):
        print("callgrind on records-1M.xml ...", file=sys.stderr, flush=True)
        cg = callgrind(cg_doc, loaders + walkers, os.path.join(args.out, "callgrind"))

    names = [ld.name for ld in loaders + validating]
    refs = {n: "skarvel --validate" if n in ("skarvel --validate", "xmllint --valid") else "skarvel" for n in names}
    refs.update((w.name, "skarvel walk") for w in walkers)
    out = [f"Skarvel load comparison: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
           f"median of {args.reps} interleaved runs ({SMALL_REPS * args.reps} below {SMALL / MB:g} MB), "
           "one process per run"]
    if args.note:
        out.append(args.note)
    out.append("expat builds no tree (tokenizing and well-formedness only); pugixml skips the DTD.")
    out.append("")
    out += table(data, names, baseline, refs)
    out += ["", "Load, then visit every node once reading each attribute's value and each text's data "
                "by value (skarvel/x: skarvel walk's time / this walk's):", ""]
    out += table(data, [w.name for w in walkers], baseline, refs)
    out += ["", "What the walks visited (* differs from pugixml's; length: UTF-16 units for skarvel, "
                "UTF-8 bytes for the others):"]
    out += counts_table(data, walkers)
    out += ["", "Start-up (a one-element document):"]
    out += [f"  {n:<19}failed" if "failed" in r else
            f"  {n:<19}{r['median_s'] * 1e3:.1f} ms, peak {r['peak_rss'] / MB:.1f} MB" for n, r in baseline.items()]
    vt = validation_table(data)
    if len(vt) > 2:
        out += ["", "Validation cost (documents with a DTD), median over the rounds of validating/plain - 1:"]
        if not active:
            out.append("  NOT MEANINGFUL: skarvel-dump --validate accepts a plainly invalid document "
                       "(validation is not active in this build)")
        out += vt
    if cg:
        out += ["", "Callgrind, instructions for one run on records-1M.xml (skarvel/x: against skarvel, "
                    "or skarvel walk for the walks):"]
        for n, c in cg.items():
            if "failed" in c:
                out.append(f"  {n:<19}failed ({c['failed']})")
                continue
            sk = cg.get(refs[n], {})
            rel = f"  skarvel/x {sk['instructions'] / c['instructions']:.2f}" \
                if "instructions" in sk and n != refs[n] else ""
            out.append(f"  {n:<19}{c['instructions']:>15,}{rel}")
        for n, what in (("skarvel", "skarvel-dump --noout"), ("skarvel walk", "bench_xmlread_walk")):
            if cg.get(n, {}).get("hot"):
                out += [f"  {what} hot spots (self cost):"] + ["    " + h for h in cg[n]["hot"]]
    out += ["", "Targets:"] + ["  " + t for t in targets(data, active)]
    out += ["", "Targets of the load-and-walk work (speed: 1 / the time ratio):"] + ["  " + t for t in walk_targets(data)]
    failures = [(doc, n, res["failed"]) for doc, e in list(data.items()) + [(TINY, {"results": baseline})]
                for n, res in e["results"].items() if "failed" in res]
    if failures:
        out += ["", "Failures:"] + [f"  {doc} / {n}: {msg}" for doc, n, msg in failures]
    text = "\n".join(out) + "\n"

    with open(os.path.join(args.out, "results.txt"), "w") as f:
        f.write(text)
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump({"note": args.note, "reps": args.reps, "validation_active": active,
                   "baseline": baseline, "documents": data,
                   "callgrind": cg}, f, indent=1)
    print(text, end="")
    print(f"(written to {args.out}/results.txt and results.json)", file=sys.stderr)


if __name__ == "__main__":
    main()
