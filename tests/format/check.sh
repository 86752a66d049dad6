#!/usr/bin/env bash
# Fails when a C++ file of the project differs from .clang-format, and shows
# where: run `clang-format -i` on the files it names to mend them.
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t files < <(find src tests tools bench -name '*.cpp' -o -name '*.h' | sort)
if ! clang-format --style=file --dry-run -Werror "${files[@]}"; then
  echo "format: 0 passed, 1 failed"
  exit 1
fi
echo "format: ${#files[@]} files formatted as .clang-format says"
