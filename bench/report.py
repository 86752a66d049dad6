"""Turns the benchmark's figures into the table a person reads."""
import statistics

import timeline

ROWS = [
    ("startup_cold_ms", "Start-up, cold: exec to page `load` (ms)", "{:.0f}"),
    ("startup_warm_ms", "Start-up, warm profile (ms)", "{:.0f}"),
    ("pss_load_mib", "Memory after load, PSS of all processes (MiB)", "{:.1f}"),
    ("uss_load_mib", "… of it private to these processes (USS, MiB)", "{:.1f}"),
    ("anon_load_mib", "… of it anonymous: heaps, JS, buffers (MiB)", "{:.1f}"),
    ("pss_hidden_mib", "Memory after the idle window hidden (MiB)", "{:.1f}"),
    ("uss_hidden_mib", "… of it private (USS, MiB)", "{:.1f}"),
    ("anon_hidden_mib", "… of it anonymous (MiB)", "{:.1f}"),
    ("idle_cpu_percent", "CPU while hidden, all processes (% of one core)", "{:.2f}"),
    ("idle_ui_wakeups_per_min", "UI process main thread wake-ups while hidden (per minute)",
     "{:.0f}"),
    ("bridge_p50_ms", "Page call round-trip p50 (ms)", "{:.3f}"),
    ("bridge_p99_ms", "Page call round-trip p99 (ms)", "{:.3f}"),
    # The page's clock ticks in 20 µs steps, so the median moves a whole
    # tick at a time; the mean shows the difference between the ticks.
    ("bridge_mean_ms", "Page call round-trip mean (ms)", "{:.3f}"),
    ("bridge_own_cpu_us", "UI process CPU per page call (µs)", "{:.0f}"),
]

AGED_ROWS = [
    ("bridge_p50_ms", "aged_bridge_p50_ms", "Page call round-trip p50 (ms)", "{:.3f}"),
    ("bridge_p99_ms", "aged_bridge_p99_ms", "Page call round-trip p99 (ms)", "{:.3f}"),
    ("bridge_own_cpu_us", "aged_bridge_own_cpu_us", "UI process CPU per page call (µs)", "{:.0f}"),
]

FLOOD_ROWS = [
    ("drain_ms", "Time to drain the flood (ms)", "{:.0f}"),
    ("pss_after_mib", "PSS when drained (MiB)", "{:.1f}"),
    ("pss_rest_mib", "PSS after the rest (MiB)", "{:.1f}"),
]


def unchanged(first, later, tick=0.0):
    """Whether a per-call cost stayed where it was: within 20 %, or within
    one tick of the clock that measured it."""
    if None in (first, later):
        return None
    return later <= max(first * 1.2, first + tick)

NAMES = {"brisquel": "brisquel", "floor": "floor", "chromium": "Chromium"}


def median(figures, key):
    entry = figures.get(key)
    return entry["median"] if isinstance(entry, dict) else None


def cell(value, fmt):
    return "n/a" if value is None else fmt.format(value)


def table_row(cells):
    return "| " + " | ".join(cells) + " |"


def table_head(cells):
    return [table_row(cells), "|" + "---|" * len(cells)]


def ratio(a, b):
    if a is None or b is None or b == 0:
        return "n/a"
    return "{:.2f}×".format(a / b)


def page_table(page, per_variant):
    names = list(per_variant)
    extras = [n for n in names if n not in ("brisquel", "floor", "chromium")]
    head = ["Figure"] + [NAMES.get(n, n) for n in names]
    if "brisquel" in names and "floor" in names:
        head.append("brisquel ÷ floor")
    if "brisquel" in names and "chromium" in names:
        head.append("brisquel ÷ Chromium")
    if "floor" in names:
        head += ["%s ÷ floor" % n for n in extras]
    lines = table_head(head)
    for key, label, fmt in ROWS:
        values = {n: median(per_variant[n], key) for n in names}
        if all(v is None for v in values.values()):
            continue  # a figure this run did not take
        row = [label] + [cell(values[n], fmt) for n in names]
        if "brisquel" in names and "floor" in names:
            row.append(ratio(values["brisquel"], values["floor"]))
        if "brisquel" in names and "chromium" in names:
            row.append(ratio(values["brisquel"], values["chromium"]))
        if "floor" in names:
            row += [ratio(values[n], values["floor"]) for n in extras]
        lines.append(table_row(row))
    return "\n".join(lines)


# The by-mapping tables name the largest groups until they hold this share
# of a client's PSS, at most so many rows; the rest is one row.
MAPPING_SHARE = 0.9
MAPPING_ROWS = 13


def mapping_medians(figures, key, which):
    """A client's median PSS in MiB per mapping group over the runs, from
    the samples bench.py keeps under `key`; a group missing in a run counts
    as 0 there."""
    entry = figures.get(key)
    runs = [s[which] for s in entry.get("samples", []) if s.get(which)] \
        if isinstance(entry, dict) else []
    if not runs:
        return None
    names = {name for run in runs for name in run}
    return {name: statistics.median(run.get(name, {}).get("pss", 0) for run in runs) / 1024.0
            for name in names}


def mapping_table(page, per_variant, which, title, key="mappings_load"):
    """A row per mapping group, a column per client: the largest groups
    covering MAPPING_SHARE of each client's PSS, the rest summed."""
    medians = {n: mapping_medians(per_variant[n], key, which) for n in per_variant}
    medians = {n: m for n, m in medians.items() if m}
    if not medians:
        return []
    largest = {}
    for groups in medians.values():
        total = sum(groups.values())
        held = 0.0
        for name, mib in sorted(groups.items(), key=lambda kv: -kv[1]):
            if held >= MAPPING_SHARE * total:
                break
            held += mib
            largest[name] = max(largest.get(name, 0.0), mib)
    rows = sorted(largest, key=lambda name: -largest[name])[:MAPPING_ROWS]
    names = list(medians)
    out = ["", "%s, %s page (PSS MiB, medians):" % (title, page), ""]
    out += table_head(["Mapping"] + [NAMES.get(n, n) for n in names])
    for name in rows:
        # "–": the client does not map it at all.
        out.append(table_row([name] + [cell(medians[n][name], "{:.1f}") if name in medians[n]
                                        else "–" for n in names]))
    out.append(table_row(["everything else"] + [
        cell(sum(v for g, v in medians[n].items() if g not in rows), "{:.1f}") for n in names]))
    out.append(table_row(["all mappings"] + [cell(sum(medians[n].values()), "{:.1f}")
                                             for n in names]))
    return out


def timeline_table(page, per_variant):
    """Where the start-up time goes: a row per step, a column per client,
    each cell the cold and the warm start's medians."""
    names = [n for n in per_variant
             if any(k.startswith("timeline_") for k in per_variant[n])]
    if not names:
        return []
    out = ["", "Start-up timeline, %s page (ms after exec; cold / warm, medians; – where a "
           "client has no such step or it was not seen):" % page, ""]
    out += table_head(["Step"] + [NAMES.get(n, n) for n in names])
    for key, label in timeline.STEPS:
        row = [label]
        for n in names:
            cold = median(per_variant[n], timeline.figure("cold", key))
            warm = median(per_variant[n], timeline.figure("warm", key))
            row.append("%s / %s" % tuple("–" if v is None else "{:.0f}".format(v)
                                         for v in (cold, warm)))
        out.append(table_row(row))
    return out


def goals(per_variant):
    b = per_variant.get("brisquel", {})
    f = per_variant.get("floor", {})
    c = per_variant.get("chromium", {})

    def line(text, ok, anon=None):
        if ok is None:
            return "- %s: not measured" % text
        verdict = "met" if ok else "missed"
        if anon is not None and anon != ok:
            verdict += " (on anonymous memory, which other processes do not sway: %s)" % (
                "met" if anon else "missed")
        return "- %s: %s" % (text, verdict)

    def memory(a, b, factor, strict=False):
        pa, pb = get(a, "pss_load_mib"), get(b, "pss_load_mib")
        aa, ab = get(a, "anon_load_mib"), get(b, "anon_load_mib")
        if None in (pa, pb):
            return None, None
        judge = (lambda x, y: x < y * factor) if strict else (lambda x, y: x <= y * factor)
        return judge(pa, pb), (None if None in (aa, ab) else judge(aa, ab))

    def get(fig, key):
        return median(fig, key)

    out = []
    bs, fs = get(b, "startup_cold_ms"), get(f, "startup_cold_ms")
    out.append(line("start-up (cold) within 5 % of the floor",
                    None if None in (bs, fs) else bs <= 1.05 * fs))
    out.append(line("memory after load (PSS) within 10 % of the floor", *memory(b, f, 1.10)))
    same = per_variant.get("floor-hw-never")
    if same:
        out.append(line("memory after load within 10 % of the floor with the same engine "
                        "settings (floor-hw-never)", *memory(b, same, 1.10)))
    out.append(line("memory after load below the floor", *memory(b, f, 1.0, strict=True)))
    out.append(line("memory after load ≤ 0.8 × Chromium", *memory(b, c, 0.8)))
    bi, fi = get(b, "idle_cpu_percent"), get(f, "idle_cpu_percent")
    out.append(line("CPU while hidden at most the floor's and < 0.3 % of one core",
                    None if None in (bi, fi) else bi <= fi and bi < 0.3))
    bw, fw = get(b, "idle_ui_wakeups_per_min"), get(f, "idle_ui_wakeups_per_min")
    # Rates of whole counts over windows that differ by milliseconds: the
    # same count must read as the same, one more in 20 minutes as more.
    out.append(line("UI process wake-ups while hidden at most the floor's",
                    None if None in (bw, fw) else bw <= fw + 0.05))
    # The medians are whole ticks of a 20 µs clock read as binary fractions:
    # 0.24 may be stored a hair above 1.5 × 0.16, which must not decide.
    slack = 1e-6
    bp, fp = get(b, "bridge_p50_ms"), get(f, "bridge_p50_ms")
    out.append(line("page call p50 ≤ 1.5 × raw handler and < 0.5 ms",
                    None if None in (bp, fp) else bp <= 1.5 * fp + slack and bp < 0.5))
    if same and get(same, "bridge_p50_ms") is not None and bp is not None:
        sp = get(same, "bridge_p50_ms")
        out.append(line("page call p50 ≤ 1.5 × raw handler with the same engine settings "
                        "(floor-hw-never) and < 0.5 ms", bp <= 1.5 * sp + slack and bp < 0.5))
    b99 = get(b, "bridge_p99_ms")
    out.append(line("page call p99 < 2 ms", None if b99 is None else b99 < 2.0))
    return "\n".join(out)


def aged_table(per_variant, settings):
    names = [n for n in per_variant if median(per_variant[n], "aged_bridge_p50_ms") is not None]
    if not names:
        return []
    head = ["Figure"]
    for n in names:
        head += ["%s, first" % NAMES.get(n, n), "%s, after" % NAMES.get(n, n)]
    out = ["", "Page calls after %d more calls on the same page (for brisquel each one also "
           "publishes the unread count to the tray and the launcher):" % settings["aged_calls"],
           ""] + table_head(head)
    for first, later, label, fmt in AGED_ROWS:
        row = [label]
        for n in names:
            row += [cell(median(per_variant[n], first), fmt),
                    cell(median(per_variant[n], later), fmt)]
        out.append(table_row(row))
    row = ["Anonymous memory grown since load, right after the calls (MiB)"]
    for n in names:
        row += ["", cell(median(per_variant[n], "aged_anon_growth_mib"), "{:.1f}")]
    out.append(table_row(row))
    b = per_variant.get("brisquel", {})
    if median(b, "aged_bridge_p50_ms") is not None:
        tick = median(b, "clock_resolution_ms") or 0.0
        out += ["", "- cost per page call independent of how long the client has run "
                "(p50 and UI CPU per call after the ageing within 20 %% of the first, or one "
                "clock tick): %s" % (
                    "met" if unchanged(median(b, "bridge_p50_ms"),
                                       median(b, "aged_bridge_p50_ms"), tick) and
                    unchanged(median(b, "bridge_own_cpu_us"),
                              median(b, "aged_bridge_own_cpu_us")) else "missed")]
    return out


def flood_table(flood, settings):
    out = ["", "Two floods of %d `brisquelDesktop.notify` calls while hidden (brisquel), each "
           "followed by %g s of rest:" % (settings["flood_calls"], settings["flood_rest_seconds"]),
           ""] + table_head(["Figure", "first flood", "second flood"])
    out.append(table_row(["PSS before (MiB)",
                          cell(median(flood, "flood_pss_before_mib"), "{:.1f}"), ""]))
    for key, label, fmt in FLOOD_ROWS:
        label = label.replace("the rest", "%g s more" % settings["flood_rest_seconds"])
        out.append(table_row([label, cell(median(flood, "flood_" + key), fmt),
                              cell(median(flood, "flood2_" + key), fmt)]))
    before = median(flood, "flood_pss_before_mib")
    after = median(flood, "flood_pss_after_mib")
    rest = median(flood, "flood2_pss_rest_mib")
    rise = after - before
    kept = rest - before
    out += ["", "- memory back to its level after the floods (at most 2 MiB or a quarter of "
            "the rise kept): %s (%.1f of %.1f MiB risen kept)" % (
                "met" if kept <= max(2.0, 0.25 * rise) else "missed", kept, rise)]
    first, second = median(flood, "flood_drain_ms"), median(flood, "flood2_drain_ms")
    if second is not None:
        out.append("- cost per publication independent of how long the client has run "
                   "(the second flood drains within 20 %% of the first's time): %s" % (
                       "met" if unchanged(first, second) else "missed"))
    return out


def markdown(result):
    m = result["machine"]
    s = result["settings"]
    out = ["# brisquel benchmark", ""]
    out.append("%s; %s cores; %s GiB; kernel %s. WebKitGTK %s (%s), GTK %s; %s; Mesa %s. "
               "%s. brisquel build: %s, %s. %s." % (
                   m["cpu"], m["cores"], m["memory_gib"], m["kernel"], m["webkitgtk"],
                   m["webkitgtk_package"], m["gtk"], m["chromium"], m["mesa"], m["display"],
                   m["brisquel_build"] or "default", m.get("brisquel_commit") or "commit unknown",
                   m["date"]))
    out.append("")
    out.append("Medians of %d run%s%s, interleaved run by run; %g s hidden per run; "
               "%d page calls; %d notifications in the flood; took %s min." % (
                   s["runs"], "" if s["runs"] == 1 else "s",
                   " after %d warm-up round" % s["warmup_rounds"] if s["warmup_rounds"] else "",
                   s["idle_seconds"], s["bridge_calls"], s["flood_calls"], s["wall_minutes"]))
    for page, per_variant in result["pages"].items():
        out += ["", "## %s page" % (
            "Light" if page == "light" else
            "Heavy (20,000 elements, 3 MB of script)" if page == "heavy" else
            "Real application (Actual, @actual-app/web, served locally)" if page == "app" else
            page), ""]
        out.append(page_table(page, per_variant))
        out += mapping_table(page, per_variant, "ui", "UI process by mapping after load")
        out += mapping_table(page, per_variant, "tree", "Whole tree by mapping after load")
        out += timeline_table(page, per_variant)
        parts = [(n, per_variant[n].get("idle_cpu_parts")) for n in per_variant]
        parts = [(n, p) for n, p in parts if p]
        if parts:
            out += ["", "CPU while hidden by process, last run (% of one core): " + "; ".join(
                "%s: %s" % (NAMES.get(n, n), ", ".join(
                    "%s %.2f" % kv for kv in sorted(p.items(), key=lambda kv: -kv[1])))
                for n, p in parts)]
        if "brisquel" in per_variant:
            out += ["", "Goals for brisquel on this page:", "", goals(per_variant)]
        out += aged_table(per_variant, s)
        flood = per_variant.get("brisquel", {})
        if median(flood, "flood_drain_ms") is not None:
            out += flood_table(flood, s)
    if result.get("failures"):
        out += ["", "## Failed runs", ""] + ["- " + f for f in result["failures"]]
    out.append("")
    return "\n".join(out)


HOUR_ROWS = [
    ("startup_cold_ms", "Start-up, cold (ms)", "{:.0f}"),
    ("pss_load_mib", "Memory after load: PSS of the whole tree (MiB)", "{:.1f}"),
    ("uss_load_mib", "… private (USS, MiB)", "{:.1f}"),
    ("anon_load_mib", "… anonymous (MiB)", "{:.1f}"),
    ("pss_hidden_mib", "Memory after the time hidden: PSS of the whole tree (MiB)", "{:.1f}"),
    ("uss_hidden_mib", "… private (USS, MiB)", "{:.1f}"),
    ("anon_hidden_mib", "… anonymous (MiB)", "{:.1f}"),
    ("idle_cpu_percent", "CPU while hidden, all processes (% of one core)", "{:.3f}"),
    ("idle_ui_wakeups_per_min", "UI process main thread wake-ups while hidden (per minute)",
     "{:.0f}"),
    ("shown_ms", "Shown again: tray click (or raise) to the page's first frame (ms)", "{:.0f}"),
    ("loads", "Page loads over the whole time (1: never reloaded)", "{:.0f}"),
]


def hidden_hour_markdown(hour):
    clients = hour.get("clients", {})
    names = list(clients)
    out = ["# Hidden for %g min on the heavy page" % (hour["hidden_seconds"] / 60.0), ""]
    m = hour.get("machine", {})
    if m:
        out += ["%s; %s cores; %s GiB; WebKitGTK %s; %s. %s." % (
            m.get("cpu"), m.get("cores"), m.get("memory_gib"), m.get("webkitgtk"),
            m.get("chromium"), m.get("date")), ""]
    if hour.get("failure"):
        out += ["Failed: %s" % hour["failure"], ""]
    if not names:
        return "\n".join(out) + "\n"
    out += table_head(["Figure"] + [NAMES.get(n, n) for n in names])
    for key, label, fmt in HOUR_ROWS:
        out.append(table_row([label] + [cell(clients[n].get(key), fmt) for n in names]))
    out.append(table_row(["Page kept (no reload, its state intact)"] +
                         ["yes" if clients[n].get("page_kept") else "no" for n in names]))
    b, c = clients.get("brisquel"), clients.get("chromium")
    if b:
        out += ["", "- page kept and shown within 100 ms: %s" % (
            "met" if b.get("page_kept") and b.get("shown_ms") is not None and
            b["shown_ms"] <= 100 else "missed")]
    if b and c and c.get("pss_hidden_mib"):
        out.append("- whole tree's PSS after the time hidden ≤ 0.5 × Chromium's: %s (%.2f×)" % (
            "met" if b["pss_hidden_mib"] <= 0.5 * c["pss_hidden_mib"] else "missed",
            b["pss_hidden_mib"] / c["pss_hidden_mib"]))
    for n in names:
        parts = clients[n].get("pss_hidden_parts")
        if parts:
            out.append("- %s, PSS by process after the time hidden (MiB): %s" % (
                NAMES.get(n, n), ", ".join("%s %.1f" % kv for kv in sorted(
                    parts.items(), key=lambda kv: -kv[1]))))
    out.append("")
    return "\n".join(out)


if __name__ == "__main__":
    import json
    import sys

    with open(sys.argv[1]) as f:
        print(markdown(json.load(f)))
