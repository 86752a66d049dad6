#!/usr/bin/python3
"""Checks that a benchmark run left every figure in its machine-readable file
and that each is a plausible measurement rather than a hole.

Usage: check_results.py <latest.json>
"""
import json
import math
import sys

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
            if info["kind"] == "brisquel" and name == "brisquel" and page == "light":
                for key in FLOOD:
                    check(page, name, figures, key, 0, 1e7, False)
    for p in problems:
        print("problem: " + p)
    print("benchmark figures: %d problem%s" % (len(problems), "" if len(problems) == 1 else "s"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
