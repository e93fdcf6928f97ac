#!/usr/bin/env bash
# transcript.sh EXPECTED PLATFORM COMMAND...
#
# Runs COMMAND (its standard output and error together), and compares what
# it prints, line by line, with EXPECTED, each line of which is one case:
# "unix|TEXT" and "win32|TEXT" lines apply only on that PLATFORM (unix or
# win32), any other line on both.  Windows programs write CR LF: the CRs
# are dropped (and on win32 required).  Prints "FAILED: ..." for each line
# that differs or is missing, one more for output past the last expected
# line, and "N passed, N failed" last; exits non-zero on a failure or when
# the command fails.
set -uo pipefail
expected=$1 platform=$2
shift 2
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
"$@" >"$output" 2>&1 || status=$?

mapfile -t want < <(awk -v platform="$platform" '
    match($0, /^(unix|win32)\|/) { if (substr($0, 1, RLENGTH - 1) == platform) print substr($0, RLENGTH + 1); next }
    { print }' "$expected")
mapfile -t got < <(tr -d '\r' <"$output")
passed=0 failed=0
for i in "${!want[@]}"; do
    if [ "$i" -lt "${#got[@]}" ] && [ "${got[$i]}" == "${want[$i]}" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: line $((i + 1)): expected: ${want[$i]}"
        echo "        got:      ${got[$i]-(nothing)}"
    fi
done
if [ "${#got[@]}" -gt "${#want[@]}" ]; then
    failed=$((failed + 1))
    echo "FAILED: output past the expected lines:"
    printf '    %s\n' "${got[@]:${#want[@]}}" | head -n 20
fi
if [ "$platform" = win32 ] && [ -s "$output" ] && ! grep -q $'\r$' "$output"; then
    failed=$((failed + 1))
    echo "FAILED: a Windows program's lines end in CR LF"
fi
if [ "$status" -ne 0 ]; then
    echo "the command exited with status $status"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$status" -eq 0 ]
