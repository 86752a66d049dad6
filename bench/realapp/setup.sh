#!/usr/bin/env bash
# Installs the benchmark's real application from the lock file (the pinned
# version, checked against its integrity hash) when it is missing or differs
# from the locked version, and prints the directory of its built files.
# Fails with the reason on standard error when it cannot be had.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
package=@actual-app/web

for tool in node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing; run scripts/deps.sh" >&2
    exit 1
  fi
done

locked_matches() {
  node -e '
    const name = process.argv[1];
    const want = require("./package-lock.json").packages["node_modules/" + name].version;
    const have = require("./node_modules/" + name + "/package.json").version;
    process.exit(want === have ? 0 : 1);' "$package" 2>/dev/null
}
if ! locked_matches; then
  # Its package holds only its prebuilt files: no install scripts to run.
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2
fi
root=$PWD/node_modules/$package/build
if [ ! -f "$root/index.html" ]; then
  echo "$package has no build/index.html" >&2
  exit 1
fi
echo "$root"
