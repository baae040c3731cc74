#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every source file of the project says its licence in its first lines, and
# the licence itself is at the root.
#
#   licence_test.sh SOURCE
set -euo pipefail
cd "$1"
[ -s LICENSE ] && grep -q 'Apache License' LICENSE || { echo "FAIL: no Apache-2.0 LICENSE at the root"; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files; }
else
  list() { find . -path ./.git -prune -o -type f -print | sed 's|^\./||'; }
fi
# Sources and build files; documents, data and test fixtures carry no comment.
missing=$(list | grep -E '\.(c|cc|cpp|h|hpp|py|pyi|js|css|cmake|sh|in|map|supp|1|def|toml)$|(^|/)CMakeLists\.txt$|^scripts/|^\.ci/|^packaging/completion/' |
  grep -v -E '^tests/corpus/|/corpus/|^tests/e2e/expected/' |
  while read -r f; do head -n 5 "$f" | grep -q 'SPDX-License-Identifier: Apache-2.0' || echo "$f"; done)
if [ -n "$missing" ]; then
  echo "FAIL: without an SPDX-License-Identifier line:"
  echo "$missing"
  exit 1
fi
echo "every source file names its licence"
