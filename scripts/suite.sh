#!/usr/bin/env bash
# scripts/suite.sh KIND NAME -- COMMAND... -- runs one CTest test that is not
# a GoogleTest case, and says how many cases it holds.
#
#   counted  a suite that ends with a line "N passed, N failed": it passes
#            when that line is there, says 0 failed, and the command
#            exits 0; its cases are the N's (an exit with a failure status
#            after 0 failed counts one failure more, and a suite that ends
#            before its line counts as one failure);
#   check    a check that is one case: it passes when the command exits 0;
#   setup    a fixture's set-up or clean-up, no case of its own: it counts
#            only when it fails, as one failure.
#
# The command runs with DISPLAY set from the display fixture's file
# (KANV_TEST_DISPLAY_FILE) when DISPLAY is not set.  When KANV_TEST_COUNTS
# names a folder (./run test sets it), the test's cases are written to
# KANV_TEST_COUNTS/NAME as "PASSED FAILED OK", OK being 1 when the test
# passed; ./run adds them up with CTest's own count of the other tests.
set -uo pipefail
kind=$1 name=$2
shift 2
[ "${1:-}" = "--" ] && shift

if [ -z "${DISPLAY:-}" ] && [ -n "${KANV_TEST_DISPLAY_FILE:-}" ] && [ -s "$KANV_TEST_DISPLAY_FILE" ]; then
    DISPLAY=$(cat "$KANV_TEST_DISPLAY_FILE")
    export DISPLAY
fi

log=$(mktemp)
status=0
"$@" >"$log" 2>&1 || status=$?
cat "$log"

passed=0 failed=0 ok=1
case "$kind" in
counted)
    total=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1 || true)
    if [ -n "$total" ]; then
        passed=$(echo "$total" | sed -E 's/^([0-9]+) passed.*/\1/')
        failed=$(echo "$total" | sed -E 's/^[0-9]+ passed, ([0-9]+) failed.*/\1/')
        echo "$name: $total"
        if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
            echo "$name: exited with status $status after its cases"
            failed=1
        fi
    else
        echo "$name: ended before its total (status $status)"
        failed=1
    fi
    ;;
check)
    if [ "$status" -eq 0 ]; then passed=1; else failed=1; echo "$name: failed (status $status)"; fi
    ;;
setup)
    [ "$status" -eq 0 ] || { failed=1; echo "$name: failed (status $status)"; }
    ;;
*)
    echo "scripts/suite.sh: unknown kind $kind" >&2
    failed=1
    ;;
esac
[ "$failed" -eq 0 ] || ok=0
rm -f "$log"
if [ -n "${KANV_TEST_COUNTS:-}" ]; then
    mkdir -p "$KANV_TEST_COUNTS"
    echo "$passed $failed $ok" >"$KANV_TEST_COUNTS/${name//\//_}"
fi
[ "$ok" -eq 1 ]
