#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs a replay program with SDD_FUZZ_DIR set to a fresh directory, and
# fails when the program leaves anything in it.
#
#   replay_in_own_dir.sh PROGRAM ARGS...
d=$(mktemp -d) || exit 1
SDD_FUZZ_DIR=$d "$@"
rc=$?
left=$(ls -A "$d")
rm -rf "$d"
if [ -n "$left" ]; then
  echo "left behind: $left" >&2
  exit 1
fi
exit $rc
