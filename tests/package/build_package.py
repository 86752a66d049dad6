"""Builds the Debian package from a clean copy of the tree for the local test
service, as tests/package/test_package.py takes it.

The build is most of the package test's time and all of it compiling, so the
test command starts it beforehand, at low priority, while the end-to-end
tests leave the processors half idle:

  build_package.py WORK ADDRESS

A build is taken only for the tree and the address it was made from: its
stamp holds a digest of every file it copied, and the test builds again
whenever the working tree now differs."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
STAMP = "built-from.json"


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def project_version():
    with open(os.path.join(REPO, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"^project\(brisquel VERSION ([^ )]+)", f.read(), re.M).group(1)


def tree_files():
    """The tree's files as a fresh clone would have them, with the working
    copy's edits: what git tracks or would track, never build output.
    None outside a git checkout."""
    listed = run(["git", "-C", REPO, "ls-files", "-z", "--cached", "--others",
                  "--exclude-standard"])
    if listed.returncode != 0:
        return None
    # A file deleted in the working copy is not there to copy.
    return sorted(rel for rel in set(filter(None, listed.stdout.split("\0")))
                  if os.path.lexists(os.path.join(REPO, rel)))


def digest(root, files):
    """Names, kinds and contents of the files under `root`, as one hash."""
    h = hashlib.sha256()
    for rel in files:
        path = os.path.join(root, rel)
        h.update(rel.encode() + b"\0")
        if os.path.islink(path):
            h.update(b"link\0" + os.readlink(path).encode())
        else:
            h.update(b"mode %o\0" % (os.stat(path).st_mode & 0o111))
            with open(path, "rb") as f:
                h.update(f.read())
        h.update(b"\0")
    return h.hexdigest()


def copy_tree(dest, files):
    if files is not None:
        for rel in files:
            os.makedirs(os.path.dirname(os.path.join(dest, rel)), exist_ok=True)
            shutil.copy2(os.path.join(REPO, rel), os.path.join(dest, rel), follow_symlinks=False)
    else:  # not a git checkout: everything but build output
        shutil.copytree(REPO, dest, symlinks=True, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("build*", ".git", "Testing",
                                                      "node_modules", "__pycache__",
                                                      "*artifacts"))


def build_environment(work, address):
    env = dict(os.environ)
    env.update(BRISQUEL_URL=address,
               # The unit tests have run already in the tree under test.
               DEB_BUILD_OPTIONS="nocheck parallel=2", DEB_BUILD_PROFILES="nocheck")
    if shutil.which("ccache"):
        # The copy lies at the same place every run, so earlier runs' objects
        # are found again.
        env.update(CMAKE_C_COMPILER_LAUNCHER="ccache", CMAKE_CXX_COMPILER_LAUNCHER="ccache",
                   CCACHE_BASEDIR=work, CCACHE_NOHASHDIR="1")
    return env


def outputs(work):
    """Paths of the .deb and the .changes a build of this version makes."""
    arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
    # Named for the project's version: the changelog cannot drift from it.
    name = "brisquel_%s_%s" % (project_version(), arch)
    return os.path.join(work, name + ".deb"), os.path.join(work, name + ".changes")


def stamp_of(root, files, address):
    """What a build's stamp says: the address and the files under `root`;
    None when the tree could not be listed, which no stamp matches."""
    return None if files is None else {"address": address, "tree": digest(root, files)}


def prebuilt(work, address):
    """The .deb and .changes already in `work` when they were built from
    this very tree for this address; None otherwise."""
    try:
        with open(os.path.join(work, STAMP), encoding="utf-8") as f:
            stamp = json.load(f)
    except (OSError, ValueError):
        return None
    deb, changes = outputs(work)
    want = stamp_of(REPO, tree_files(), address)
    if want is None or stamp != want or not (os.path.isfile(deb) and os.path.isfile(changes)):
        return None
    return deb, changes


def build(work, address):
    """Builds from zero in `work`; answers (deb, changes, None) or
    (None, None, the failure with the end of the build's log)."""
    shutil.rmtree(work, ignore_errors=True)
    tree = os.path.join(work, "brisquel-" + project_version())
    os.makedirs(tree)
    files = tree_files()
    copy_tree(tree, files)
    # Of the copy, before the build writes into it: the tree may move on.
    source = stamp_of(tree, files, address)
    log = os.path.join(work, "build.log")
    with open(log, "w") as out:
        res = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=tree,
                             env=build_environment(work, address), stdout=out,
                             stderr=subprocess.STDOUT)
    if res.returncode != 0:
        with open(log, encoding="utf-8", errors="replace") as f:
            return None, None, ("the package build failed (%d); end of %s:\n%s"
                                % (res.returncode, log, f.read()[-6000:]))
    deb, changes = outputs(work)
    if not os.path.isfile(deb):
        return None, None, "no %s after the build: %s" % (deb, sorted(os.listdir(work)))
    if source is not None:
        with open(os.path.join(work, STAMP), "w", encoding="utf-8") as f:
            json.dump(source, f)
    return deb, changes, None


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: build_package.py WORK ADDRESS\n")
        return 2
    deb, _, failure = build(os.path.abspath(argv[1]), argv[2])
    if failure:
        sys.stderr.write(failure + "\n")
        return 1
    print(deb)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
