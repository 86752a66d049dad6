#!/usr/bin/env bash
# Runs every test of brisquel from zero: installs what is missing, builds the
# client for the local test service's address, and runs the unit, desktop
# service, end-to-end, browser and install checks through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

build=${BRISQUEL_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DBRISQUEL_URL=http://127.0.0.1:47801/ >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure --timeout 1800 "$@"
