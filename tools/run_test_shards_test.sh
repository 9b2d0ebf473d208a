#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The shard runner starts as many processes as the jobs it is given, and passes only when
# every test the filter lists ran and passed. The test binary is a stand-in that lists and
# runs rows as gtest does (sharded by GTEST_SHARD_INDEX) and records each start.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-shardtest-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Six rows; --gtest_filter=Rows.* selects them, any other filter none. SKIP_ROW names a
# row that its shard leaves out without a word (a crash the shard's exit did not show);
# FAIL_ROW one that fails.
cat >"$WORK/rows" <<'EOF'
#!/usr/bin/env bash
rows=(A B C D E DISABLED_F)
filter=""
for a in "$@"; do case "$a" in --gtest_filter=*) filter=${a#--gtest_filter=} ;; esac; done
[ "$filter" = "Rows.*" ] || rows=()
if [[ " $* " == *" --gtest_list_tests "* ]]; then
    [ ${#rows[@]} -gt 0 ] && echo "Rows."
    for r in "${rows[@]}"; do echo "  $r"; done
    exit 0
fi
echo "$GTEST_TOTAL_SHARDS" >>"$STARTS"
status=0
for i in "${!rows[@]}"; do
    r=${rows[$i]}
    [[ $r == DISABLED_* ]] && continue
    [ $((i % GTEST_TOTAL_SHARDS)) -eq "$GTEST_SHARD_INDEX" ] || continue
    [ "$r" = "${SKIP_ROW:-}" ] && continue
    echo "[ RUN      ] Rows.$r"
    echo "ROW $r"
    if [ "$r" = "${FAIL_ROW:-}" ]; then echo "[  FAILED  ] Rows.$r (1 ms)"; status=1; else echo "[       OK ] Rows.$r (1 ms)"; fi
done
exit "$status"
EOF
chmod +x "$WORK/rows"
export STARTS=$WORK/starts

launcher=(env)
run() { # shards, filter
    : >"$STARTS"
    (cd "$WORK" && "${launcher[@]}" bash "$ROOT/tools/run_test_shards.sh" "$1" ROW "$WORK/rows" "--gtest_filter=$2") \
        >"$WORK/out" 2>&1
}
starts() { wc -l <"$STARTS"; }

# Processes per job: QUORVEL_JOBS when given, else one job per core this process may use.
QUORVEL_JOBS=3 run 2x 'Rows.*' || { cat "$WORK/out" >&2; fail "the rows did not pass"; }
[ "$(starts)" -eq 6 ] || fail "2x with QUORVEL_JOBS=3 started $(starts) processes, not 6"
[ "$(grep -c '^ROW ' "$WORK/row-table.txt")" -eq 5 ] || fail "the table lacks rows: $(cat "$WORK/row-table.txt")"
cores=$(nproc)
launcher=(env -u QUORVEL_JOBS)
run 1x 'Rows.*' || { cat "$WORK/out" >&2; fail "1x did not pass"; }
[ "$(starts)" -eq "$cores" ] || fail "1x without QUORVEL_JOBS started $(starts) processes for $cores cores"
launcher=(env)
if command -v taskset >/dev/null && [ "$cores" -gt 1 ]; then
    launcher=(taskset -c 0 env -u QUORVEL_JOBS)
    run 2x 'Rows.*' || { cat "$WORK/out" >&2; fail "2x on one core did not pass"; }
    [ "$(starts)" -eq 2 ] || fail "2x on one core started $(starts) processes, not 2"
    launcher=(env)
fi
QUORVEL_JOBS=2 run 4 'Rows.*' || fail "a plain count did not pass"
[ "$(starts)" -eq 4 ] || fail "a plain count of 4 started $(starts) processes"
for bad in 0 x 0x; do
    run "$bad" 'Rows.*' && fail "shards '$bad' were taken"
done
QUORVEL_JOBS=many run 2x 'Rows.*' && fail "QUORVEL_JOBS=many was taken"

# Fewer rows than listed, a filter that lists none, a failed row: each fails the run.
SKIP_ROW=C QUORVEL_JOBS=1 run 2x 'Rows.*' && fail "a row that never ran passed: $(cat "$WORK/out")"
grep -q "4 of the 5" "$WORK/out" || fail "the missing row is not counted: $(cat "$WORK/out")"
QUORVEL_JOBS=1 run 2x 'Nothing.*' && fail "a filter that matches nothing passed"
FAIL_ROW=D QUORVEL_JOBS=1 run 2x 'Rows.*' && fail "a failed row passed"
grep -q "Rows.D" "$WORK/out" || fail "the failed row is not shown: $(cat "$WORK/out")"
echo "shard runner test passed"
