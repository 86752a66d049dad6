#!/usr/bin/python3
"""Checks that a benchmark run left every figure in its machine-readable file
and that each is a plausible measurement rather than a hole.

Usage: check_results.py <latest.json>
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import timeline  # noqa: E402

# figure -> (lowest sane value, highest sane value, lowest is allowed)
FIGURES = {
    "startup_cold_ms": (0, 120000, False),
    "startup_warm_ms": (0, 120000, False),
    "pss_load_mib": (0, 16384, False),
    "pss_hidden_mib": (0, 16384, False),
    # CPU time is counted in clock ticks: a short quiet window may hold none.
    "idle_cpu_percent": (0, 200, True),
    "idle_ui_wakeups_per_min": (0, 1e6, True),
    "bridge_p50_ms": (0, 10000, False),
    "bridge_p99_ms": (0, 10000, False),
}
FLOOD = ["flood_drain_ms", "flood_pss_before_mib", "flood_pss_after_mib", "flood_pss_rest_mib",
         "flood2_drain_ms", "flood2_pss_after_mib", "flood2_pss_rest_mib"]
# Measured on the light page for every client with a page call.
AGED = {"bridge_own_cpu_us": (0, 1e6, True), "aged_bridge_p50_ms": (0, 10000, False),
        "aged_bridge_own_cpu_us": (0, 1e6, True), "aged_churn_call_ms": (0, 10000, False)}
NO_BRIDGE = {"chromium"}
# Memory by mapping, taken after load and at the end of the hidden window.
MAPPINGS = ("mappings_load", "mappings_hidden")
# How far the groups' resident memory may stray from the kernel's total of
# the same processes, read right after: what the processes touch or drop in
# between. Resident memory, not PSS: a process's PSS moves whenever another
# process on the machine maps or drops a page it shares, as the other
# display's run beside it does.
MAPPING_SLACK = 0.03
# The longest a start may take to reach a step before it counts as a hole.
TIMELINE_HIGHEST_MS = 120000


def timeline_problems(page, name, kind, figures, runs):
    """Every step this kind of client goes through is there in every run,
    none before the exec, and each run keeps the orders that cannot be
    otherwise (timeline.CERTAIN_ORDER)."""
    problems = []
    for which in ("cold", "warm"):
        samples = {}
        for step in timeline.expected_steps(kind):
            entry = figures.get(timeline.figure(which, step))
            values = entry.get("samples") if isinstance(entry, dict) else None
            where = "%s/%s: timeline, %s start, %s" % (page, name, which, step)
            if not values:
                problems.append(where + " missing")
                continue
            if len(values) != runs:
                problems.append("%s seen in %d of %d runs" % (where, len(values), runs))
                continue
            bad = [v for v in values if not 0 <= v <= TIMELINE_HIGHEST_MS]
            if bad:
                problems.append("%s = %r is not plausible" % (where, bad))
            samples[step] = values
        for early, late in timeline.CERTAIN_ORDER:
            if early not in samples or late not in samples:
                continue
            for run, (a, b) in enumerate(zip(samples[early], samples[late])):
                if a > b:
                    problems.append("%s/%s: timeline, %s start, run %d: %s (%.1f ms) after "
                                    "%s (%.1f ms)" % (page, name, which, run + 1, early, a,
                                                      late, b))
    return problems


def mapping_problems(page, name, figures, runs):
    """Every run has the UI process's and the tree's groups, and each adds
    up to the kernel's resident total of the same processes: no mapping
    fell through the grouping."""
    problems = []
    for key in MAPPINGS:
        entry = figures.get(key)
        samples = entry.get("samples") if isinstance(entry, dict) else None
        where = "%s/%s: %s" % (page, name, key)
        if not samples:
            problems.append(where + " missing")
            continue
        if len(samples) != runs:
            problems.append("%s taken in %d of %d runs" % (where, len(samples), runs))
        for run, sample in enumerate(samples):
            for which in ("ui", "tree"):
                groups = sample.get(which)
                rollup = sample.get("rollup_rss", {}).get(which)
                if not groups or not rollup:
                    problems.append("%s, run %d: %s missing" % (where, run + 1, which))
                    continue
                summed = sum(g["rss"] for g in groups.values())
                if abs(summed - rollup) > MAPPING_SLACK * rollup:
                    problems.append("%s, run %d: %s groups add up to %d KiB resident, the "
                                    "processes hold %d KiB" % (where, run + 1, which, summed,
                                                               rollup))
    return problems


def main(path):
    with open(path) as f:
        result = json.load(f)
    problems = []
    for key in ("cpu", "cores", "memory_gib", "webkitgtk", "chromium", "mesa"):
        if not result.get("machine", {}).get(key):
            problems.append("machine description lacks %s" % key)
    problems += ["failed run: %s" % f for f in result.get("failures", [])]
    variants = result.get("variants", {})
    pages = result.get("pages", {})
    if not pages:
        problems.append("no pages measured")

    def check(page, name, figures, key, low, high, low_ok):
        entry = figures.get(key)
        value = entry.get("median") if isinstance(entry, dict) else None
        if not isinstance(value, (int, float)) or math.isnan(value):
            problems.append("%s/%s: %s missing" % (page, name, key))
        elif not (low <= value <= high) or (value == low and not low_ok):
            problems.append("%s/%s: %s = %r is not plausible" % (page, name, key, value))

    for page, per_variant in pages.items():
        for name, info in variants.items():
            figures = per_variant.get(name, {})
            for key, (low, high, low_ok) in FIGURES.items():
                if key.startswith("bridge_") and info["kind"] in NO_BRIDGE:
                    if figures.get(key) is not None:
                        problems.append("%s/%s: %s should be n/a" % (page, name, key))
                    continue
                check(page, name, figures, key, low, high, low_ok)
            if page == "light" and info["kind"] not in NO_BRIDGE and \
                    result.get("settings", {}).get("aged_calls"):
                for key, (low, high, low_ok) in AGED.items():
                    check(page, name, figures, key, low, high, low_ok)
            problems += timeline_problems(page, name, info["kind"], figures,
                                          result.get("settings", {}).get("runs", 1))
            problems += mapping_problems(page, name, figures,
                                         result.get("settings", {}).get("runs", 1))
            if info["kind"] == "brisquel" and name == "brisquel" and page == "light":
                for key in FLOOD:
                    check(page, name, figures, key, 0, 1e7, False)
    for p in problems:
        print("problem: " + p)
    print("benchmark figures: %d problem%s" % (len(problems), "" if len(problems) == 1 else "s"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
