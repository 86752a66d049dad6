"""What a process's memory is: /proc/PID/smaps summed by mapping into
groups a person can weigh (each library, the heap, anonymous memory, other
files, the kernel's own), in KiB."""
import os
import re

HEAP = "[heap]"
ANONYMOUS = "anonymous"
SHARED = "shared memory"
OTHER_FILES = "other files"
REST = "[vdso], [vvar], other"
# Anonymous pages count too: a library's pages the process wrote to (its
# relocated data) are anonymous memory inside a file's mapping.
KEYS = ("pss", "private", "rss", "anon")

# smaps's fields by the key they are summed into.
FIELDS = {"Pss": "pss", "Private_Clean": "private", "Private_Dirty": "private", "Rss": "rss",
          "Anonymous": "anon"}

# A shared object's name ends in .so and its version numbers.
SHARED_OBJECT = re.compile(r"\.so(\.\d+)*$")

# The version after the name ("-15" of libLLVM-15, "-4.1" of libgtk-4.1),
# but not the tail of a name such as ld-linux-x86-64.
VERSION = re.compile(r"(?<=[A-Za-z])-\d+(\.\d+)*$")


def code_group(path):
    """A library or program by its file's name without version:
    /usr/lib/x86_64-linux-gnu/libLLVM-15.so.1 gives libLLVM."""
    name = file_name(path)
    return VERSION.sub("", SHARED_OBJECT.sub("", name)) or name


def file_name(path):
    """The file's own name; a file replaced on disk since it was mapped
    (a library upgraded under a running process) counts as itself."""
    name = os.path.basename(path)
    return name[:-len(" (deleted)")] if name.endswith(" (deleted)") else name


def group(path, code):
    """The group of one mapping, from the path column of smaps; `code`
    tells whether the file is mapped executable anywhere in the process
    (a library or program rather than data)."""
    if not path:
        return ANONYMOUS
    if path == "[heap]":
        return HEAP
    # Stacks, and the names a program gives its anonymous mappings.
    if path.startswith(("[stack", "[anon:", "[anon_shmem:")) or path.startswith("/dev/zero"):
        return ANONYMOUS
    # Buffers the processes share with each other by file descriptor.
    if path.startswith(("/memfd:", "/dev/shm/", "/SYSV")):
        return SHARED
    if path.startswith("/"):
        return code_group(path) if code or SHARED_OBJECT.search(file_name(path)) \
            else OTHER_FILES
    return REST


def read_smaps(pid):
    """The mappings of one process as (path, perms, {pss, private, rss, anon} KiB),
    or None when the process is gone or not ours to read."""
    mappings = []
    current = None
    try:
        with open("/proc/%d/smaps" % pid, encoding="utf-8", errors="replace") as f:
            for line in f:
                head = line.split(None, 5)
                # A mapping's header: address range, perms, offset, device, inode, path.
                if len(head) >= 5 and "-" in head[0] and ":" not in head[0]:
                    current = dict.fromkeys(KEYS, 0)
                    path = head[5].rstrip("\n") if len(head) > 5 else ""
                    mappings.append((path, head[1], current))
                    continue
                key, _, rest = line.partition(":")
                field = FIELDS.get(key)
                if current is not None and field:
                    current[field] += int(rest.split()[0])
    except (OSError, ValueError, IndexError):
        return None
    return mappings


def rollup(pid):
    """The kernel's own totals of a process in KiB (smaps_rollup) as
    {"pss", "rss"}, or None."""
    totals = {}
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                for key in ("Pss", "Rss"):
                    if line.startswith(key + ":"):
                        totals[key.lower()] = int(line.split()[1])
    except (OSError, ValueError, IndexError):
        return None
    return totals if len(totals) == 2 else None


def add(into, groups):
    for name, sizes in groups.items():
        total = into.setdefault(name, dict.fromkeys(KEYS, 0))
        for key in KEYS:
            total[key] += sizes[key]


# A process's PSS moves whenever another process on the machine maps or
# drops a page it shares, so smaps is read again (at most TRIES times) until
# the kernel's total holds still across the reading: within STILL of itself.
TRIES = 3
STILL = 0.01


def process_groups(pid):
    """One process's memory by group: ({group: {pss, private, rss, anon}}, the
    rollup totals read right after), or None when it cannot be read."""
    for _ in range(TRIES):
        before = rollup(pid)
        mappings = read_smaps(pid)
        after = rollup(pid)
        if None in (before, mappings, after):
            return None
        if abs(after["pss"] - before["pss"]) <= STILL * after["pss"]:
            break
    code = {path for path, perms, _ in mappings if "x" in perms}
    groups = {}
    for path, _, sizes in mappings:
        add(groups, {group(path, path in code): sizes})
    return groups, after


def sample(ui, pids):
    """The UI process's groups and those summed over every process in pids,
    with the rollup PSS of each for the check that nothing fell through."""
    out = {"ui": {}, "tree": {}, "rollup_pss": {"ui": 0, "tree": 0},
           "rollup_rss": {"ui": 0, "tree": 0}}
    for pid in pids:
        found = process_groups(pid)
        if found is None:
            continue
        groups, totals = found
        add(out["tree"], groups)
        out["rollup_pss"]["tree"] += totals["pss"]
        out["rollup_rss"]["tree"] += totals["rss"]
        if pid == ui:
            out["ui"] = groups
            out["rollup_pss"]["ui"] = totals["pss"]
            out["rollup_rss"]["ui"] = totals["rss"]
    return out
