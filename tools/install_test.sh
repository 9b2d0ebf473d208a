#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The install rule: "cmake --install" into a folder of its own puts the program and its
# translation there, and a registry file whose install folder is that folder.
#   tools/install_test.sh <build dir>
set -euo pipefail
BUILD=${1:?build dir}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-install-XXXXXX")
trap 'rm -rf "$PREFIX"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" >"$PREFIX.log" 2>&1 || { cat "$PREFIX.log" >&2; rm -f "$PREFIX.log"; fail "the install failed"; }
rm -f "$PREFIX.log"
[ -x "$PREFIX/Quorvel" ] || fail "no program in the install folder"
cmp -s "$PREFIX/Localization/strings.trans" "$ROOT/resources/Localization/strings.trans" ||
    fail "the translation is not installed beside the program"
[ "$(cat "$PREFIX/registry" 2>/dev/null)" = "InstallPath=$PREFIX" ] ||
    fail "the registry file does not name the install folder: $(cat "$PREFIX/registry" 2>/dev/null)"
[ -z "$(find "$PREFIX" -mindepth 1 -not -path "$PREFIX/Quorvel" -not -path "$PREFIX/registry" \
    -not -path "$PREFIX/Localization" -not -path "$PREFIX/Localization/strings.trans")" ] ||
    fail "the install left more: $(find "$PREFIX" -mindepth 1)"
echo "install test passed"
