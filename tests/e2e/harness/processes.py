"""The client's process tree as /proc shows it: the web engine's content
processes run below the sandbox's own launcher processes, not as the
client's children, so they are found among all its descendants."""
import os

# The kernel keeps 15 characters of a command name.
WEB_PROCESS = "WebKitWebProces"


def descendants(pid):
    """Every descendant of pid with its command name, from the parent links
    in /proc."""
    parents, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, encoding="utf-8", errors="replace") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name in parentheses may hold spaces and parentheses.
        names[int(entry)] = stat[stat.index("(") + 1:stat.rindex(")")]
        parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
    found, todo = {}, [pid]
    while todo:
        p = todo.pop()
        kids = [c for c, parent in parents.items() if parent == p]
        found.update((c, names[c]) for c in kids)
        todo += kids
    return found


def web_processes(pid):
    """Process ids of the web engine's content processes below pid."""
    return [p for p, name in descendants(pid).items() if name == WEB_PROCESS]
