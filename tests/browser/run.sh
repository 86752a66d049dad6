#!/usr/bin/env bash
# Runs the title bar page tests in headless Chromium. Installs playwright-core
# from the lock file when it is missing or differs from the locked version;
# never downloads a browser: the tests drive the system's Chromium.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

for tool in node npm "${CHROMIUM:-/usr/bin/chromium}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "browser tests: $tool is missing; run scripts/deps.sh" >&2
    exit 1
  fi
done

locked_matches() {
  node -e '
    const want = require("./package-lock.json").packages["node_modules/playwright-core"].version;
    const have = require("./node_modules/playwright-core/package.json").version;
    process.exit(want === have ? 0 : 1);' 2>/dev/null
}
if ! locked_matches; then
  npm ci --no-audit --no-fund --loglevel=error
fi

exec node --test
