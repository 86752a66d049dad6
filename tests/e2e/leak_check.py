#!/usr/bin/python3
"""Runs end-to-end tests against a client built with AddressSanitizer, with
leak detection on, and fails when a leak was allocated by the client's own
code.

Libraries the client uses keep some allocations for the life of the process
(fontconfig's caches, the script engine's atom table and what hangs off it);
those are reported at exit too but are not the client's. A direct leak
counts as the client's when the innermost project frame of its allocation
stack is anything but the main loop itself (run_application's
g_application_run, or main). Indirect leaks are only reachable from a direct
one, so they follow the verdict on their owner and are not judged alone.

    leak_check.py PYTEST_ARGS...   (BRISQUEL_BINARY names the sanitized client)
"""

import glob
import os
import re
import subprocess
import sys
import tempfile

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
LOOP_FRAMES = ("brisquel::adapter::run_application", " in main ")


def leaks_in(report):
    """Yields (header, frames) for every leak in one sanitizer report."""
    for block in re.split(r"\n(?=(?:Direct|Indirect) leak of)", report):
        if not re.match(r"(Direct|Indirect) leak of", block):
            continue
        lines = block.splitlines()
        yield lines[0], [line for line in lines[1:] if re.match(r"\s+#\d+ ", line)]


def is_ours(header, frames):
    if not header.startswith("Direct"):
        return False
    for frame in frames:
        if SOURCE_DIR + "/src/" in frame or SOURCE_DIR + "/tests/" in frame:
            return not any(loop in frame for loop in LOOP_FRAMES)
    return False


def main():
    reports = tempfile.mkdtemp(prefix="brisquel-leaks-")
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ("detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=40:"
                           "log_path=%s/leak" % reports)
    # The harness expects the client's own exit status; leaks are judged here.
    env["LSAN_OPTIONS"] = "exitcode=0"
    tests = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider"]
                           + sys.argv[1:], env=env)
    ours, others, total = [], 0, 0
    for path in sorted(glob.glob(os.path.join(reports, "leak.*"))):
        with open(path, encoding="utf-8", errors="replace") as f:
            for header, frames in leaks_in(f.read()):
                total += 1
                if is_ours(header, frames):
                    ours.append((path, header, frames))
                else:
                    others += 1
    for path, header, frames in ours:
        print("%s: %s" % (path, header))
        print("\n".join(frames[:20]))
    print("leak reports: %d client processes, %d leaks of libraries' own, %d of the client's"
          % (len(glob.glob(os.path.join(reports, "leak.*"))), others, len(ours)))
    if tests.returncode != 0:
        return tests.returncode
    return 1 if ours else 0


if __name__ == "__main__":
    sys.exit(main())
