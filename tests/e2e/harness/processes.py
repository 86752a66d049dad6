"""The client's process tree as /proc shows it: the web engine's content
processes run below the sandbox's own launcher processes, not as the
client's children, so they are found among all its descendants."""
import os

# The kernel keeps 15 characters of a command name.
WEB_PROCESS = "WebKitWebProces"


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def process_table():
    """Every process by id: its command name, state, parent, session and
    processor time in seconds (its own plus that of its reaped children, so
    a helper that ended still counts)."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, encoding="utf-8", errors="replace") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name in parentheses may hold spaces and parentheses.
        close = stat.rindex(")")
        fields = stat[close + 2:].split()
        table[int(entry)] = {
            "comm": stat[stat.index("(") + 1:close],
            "state": fields[0],
            "ppid": int(fields[1]),
            "sid": int(fields[3]),
            "cpu": sum(int(x) for x in fields[11:15]) / CLOCK_TICKS,
        }
    return table


def descendants(pid):
    """Every descendant of pid with its command name, from the parent links
    in /proc."""
    table = process_table()
    found, todo = {}, [pid]
    while todo:
        p = todo.pop()
        kids = [c for c, entry in table.items() if entry["ppid"] == p]
        found.update((c, table[c]["comm"]) for c in kids)
        todo += kids
    return found


def status_field(pid, name):
    """A field of /proc/PID/status as text ("VmRSS" gives "1234 kB"), or
    None when the process has no such field."""
    with open("/proc/%d/status" % pid, encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split(":", 1)[1].strip()
    return None


def web_processes(pid):
    """Process ids of the web engine's content processes below pid."""
    return [p for p, name in descendants(pid).items() if name == WEB_PROCESS]
