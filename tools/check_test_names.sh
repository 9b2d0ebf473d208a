#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every ctest name stays the same from build to build, so that a name found in one run
# finds the test in the next: none carries gtest's printout of a parameterised case (its
# bytes, with addresses in them); such a case needs a name generator.
#   tools/check_test_names.sh <build tree>
set -euo pipefail
names=$(ctest --test-dir "$1" -N)
[ "$(grep -c "Test *#" <<<"$names")" -gt 0 ] || { echo "no tests listed in $1" >&2; exit 1; }
if grep -E "GetParam|-byte object <" <<<"$names"; then
    echo "the names above carry a printout of their case: give the suite a name generator" >&2
    exit 1
fi
