#!/usr/bin/env python3
"""Summarises scripts/bench.sh's raw timings: medians, the median of the
pairs' ratios, peak memory against its limit, and the growth factor. Writes
table.md and growth.dat (for the plot) to the results folder."""
import csv
import statistics
import sys
from collections import OrderedDict

raw, results = sys.argv[1], sys.argv[2]
groups = OrderedDict()
with open(raw) as f:
    for row in csv.DictReader(f, delimiter="\t"):
        key = (row["case"], row["place"], int(row["chunks"]), int(row["data"]))
        groups.setdefault(key, []).append(row)

# Largest allowed ratio to the copy floor, by case.
ratio_target = {"big": 1.25, "small": 3.0}

lines = [
    "| case | where | chunks per file | file size | append s | floor s | ratio | target | peak RSS MiB | RSS limit MiB |",
    "|---|---|---|---|---|---|---|---|---|---|",
]
growth = {}
for (case, place, chunks, data), rows in groups.items():
    append = [float(r["append_s"]) for r in rows]
    floor = [float(r["floor_s"]) for r in rows]
    ratios = [a / f for a, f in zip(append, floor)]
    rss_mib = max(int(r["rss_kb"]) for r in rows) / 1024
    limit_mib = 64 + 300 * 2 * chunks / 2**20
    # File size: header, data, and about 76 index bytes per chunk.
    size_mib = (128 + chunks * (data + 76)) / 2**20
    target = ratio_target.get(case)
    verdict = "" if target is None else ("%.2f %s" % (target, "met" if statistics.median(ratios) <= target else "MISSED"))
    lines.append(
        "| %s | %s | %d | %.1f MiB | %.3f | %.3f | %.2f | %s | %.1f | %.1f%s |"
        % (case, place, chunks, size_mib, statistics.median(append), statistics.median(floor),
           statistics.median(ratios), verdict, rss_mib, limit_mib, "" if rss_mib < limit_mib else " MISSED"))
    if case == "growth" or (case == "small" and place == "memory" and chunks not in growth):
        growth[chunks] = (chunks, statistics.median(append), statistics.median(floor))

growth = sorted(growth.values())
if len(growth) >= 2:
    factor = growth[-1][1] / growth[0][1]
    lines.append("")
    lines.append("Growth of the append's median time from %d to %d chunks per file: %.1f-fold "
                 "(target at most 11-fold for 30,000 to 300,000; floor %.1f-fold)."
                 % (growth[0][0], growth[-1][0], factor, growth[-1][2] / growth[0][2]))

with open(results + "/growth.dat", "w") as f:
    f.write("# chunks_per_file append_s floor_s\n")
    for chunks, a, fl in growth:
        f.write("%d %.4f %.4f\n" % (chunks, a, fl))
with open(results + "/table.md", "w") as f:
    f.write("\n".join(lines) + "\n")
print("\n".join(lines))
