#!/usr/bin/python3
"""Fails when debian/control's Build-Depends leaves out a package the build
uses directly, even one that arrives today only as another package's
dependency.

What the build uses is read from CMake itself: the project is configured
into a scratch directory (with the unit tests, as the package's check build
does) under --trace-expand, and every pkg-config module, required program
and find_package the project's own files ask for, as CMake expanded them, is
traced to a file: the module's .pc file, the program's path, the package's
configuration directory and the libraries of its that the build links. dpkg
names the Debian package that ships each file, and that package must be in
Build-Depends by name. Tools every Debian package build has (the C and C++
compilers, make) are build-essential's, which Debian policy leaves out.

    build_depends.py SOURCE_DIR [SCRATCH_DIR]
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

PKG_KEYWORDS = {"REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH",
                "NO_CMAKE_ENVIRONMENT_PATH"}


def build_depends(control_path):
    """The package names Build-Depends lists, alternatives included."""
    fields, name = {}, None
    with open(control_path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            if not line.strip():
                if "Source" in fields:
                    break  # the source paragraph ends here
                continue
            if line[0] in " \t" and name:
                fields[name] += " " + line.strip()
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
    names = set()
    for field in ("Build-Depends", "Build-Depends-Arch", "Build-Depends-Indep"):
        for clause in fields.get(field, "").split(","):
            for alternative in clause.split("|"):
                # name[:arch] (version) [arches] <profiles>
                m = re.match(r"\s*([a-z0-9][a-z0-9+.-]*)", alternative)
                if m:
                    names.add(m.group(1))
    return names


def traced_calls(trace_path, source_dir):
    """(command, expanded arguments, file:line) of the project's own calls."""
    calls = []
    with open(trace_path, encoding="utf-8") as f:
        for line in f:
            try:
                rec = json.loads(line)
            except ValueError:
                continue
            path = rec.get("file", "")
            if "cmd" in rec and path.startswith(source_dir + os.sep):
                where = "%s:%s" % (os.path.relpath(path, source_dir), rec.get("line"))
                calls.append((rec["cmd"].lower(), rec.get("args", []), where))
    return calls


def cache(build_dir):
    entries = {}
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"([^#/][^:=]*):[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                entries[m.group(1)] = m.group(2)
    return entries


def owner(path):
    """The Debian package that ships path, or None."""
    candidates = [path, os.path.realpath(path)]
    for p in list(candidates):  # merged /usr: dpkg knows one of the two names
        if p.startswith("/usr/"):
            candidates.append(p[4:])
        elif p.startswith(("/bin/", "/sbin/", "/lib")):
            candidates.append("/usr" + p)
    for p in candidates:
        res = subprocess.run(["dpkg-query", "-S", p], capture_output=True, text=True)
        if res.returncode == 0:
            return res.stdout.split(":", 1)[0].strip()
    return None


def needs(calls, build_dir):
    """Yields (what, file it resolves to, where it is asked for)."""
    entries = cache(build_dir)
    yield "program cmake", shutil.which("cmake"), "the build system"
    for cmd, args, where in calls:
        if cmd in ("pkg_check_modules", "pkg_search_module"):
            for arg in args[1:]:
                if arg in PKG_KEYWORDS:
                    continue
                module = re.split(r"[<>=]", arg)[0]
                pc = subprocess.run([entries.get("PKG_CONFIG_EXECUTABLE", "pkg-config"),
                                     "--path", module], capture_output=True, text=True)
                yield "pkg-config module " + module, pc.stdout.strip() or None, where
        elif cmd == "pkg_get_variable":
            pc = subprocess.run([entries.get("PKG_CONFIG_EXECUTABLE", "pkg-config"), "--path",
                                 args[1]], capture_output=True, text=True)
            yield "pkg-config module " + args[1], pc.stdout.strip() or None, where
        elif cmd == "find_program" and "REQUIRED" in args:
            yield "program " + args[1], entries.get(args[0]), where
        elif cmd == "find_package" and "REQUIRED" in args:
            name = args[0]
            if name == "PkgConfig":
                yield "program pkg-config", entries.get("PKG_CONFIG_EXECUTABLE"), where
                continue
            config_dir = entries.get(name + "_DIR")
            config = None
            if config_dir and os.path.isdir(config_dir):
                for entry in sorted(os.listdir(config_dir)):
                    if entry.lower() in (name.lower() + "config.cmake",
                                         name.lower() + "-config.cmake"):
                        config = os.path.join(config_dir, entry)
            yield "CMake package " + name, config, where
    # The libraries of CMake packages the build links (GTest's gmock comes in
    # a package of its own); pkg-config's are its modules' packages' own.
    from_pkg_config = {v for k, v in entries.items() if k.startswith("pkgcfg_lib_")}
    with open(os.path.join(build_dir, "build.ninja"), encoding="utf-8") as f:
        for line in f:
            if line.strip().startswith("LINK_LIBRARIES ="):
                for lib in re.findall(r"(?<!\S)(/usr/\S+\.(?:a|so))(?!\S)", line):
                    if lib not in from_pkg_config:
                        yield "library " + os.path.basename(lib), lib, "linked"


def main():
    source_dir = os.path.abspath(sys.argv[1])
    scratch = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="build-depends-")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    trace = os.path.join(scratch, "trace.json")
    build_dir = os.path.join(scratch, "build")
    env = {k: v for k, v in os.environ.items() if not k.startswith("CMAKE_")}
    res = subprocess.run(["cmake", "--trace-expand", "--trace-format=json-v1",
                          "--trace-redirect=" + trace, "-S", source_dir, "-B", build_dir,
                          "-G", "Ninja", "-DBRISQUEL_TESTS=ON"],
                         capture_output=True, text=True, env=env)
    if res.returncode != 0:
        sys.exit("configuring the project failed:\n" + res.stdout + res.stderr)
    listed = build_depends(os.path.join(source_dir, "debian", "control"))
    calls = traced_calls(trace, source_dir)
    if not any(cmd == "pkg_check_modules" for cmd, _, _ in calls):
        sys.exit("the trace holds no pkg_check_modules call of the project: nothing was read")

    missing, unknown, seen = [], [], set()
    for what, path, where in needs(calls, build_dir):
        if (what, path) in seen:
            continue
        seen.add((what, path))
        package = owner(path) if path else None
        if package is None:
            unknown.append("%s (%s): %s belongs to no Debian package" % (what, where, path))
            status = "?"
        elif package in listed:
            status = "listed"
        else:
            missing.append("%s (%s) comes from %s" % (what, where, package))
            status = "MISSING"
        print("%-40s %-28s %s" % (what, package or "-", status))
    if missing or unknown:
        sys.exit("debian/control's Build-Depends lacks what the build uses directly:\n  "
                 + "\n  ".join(missing + unknown))
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
