#!/usr/bin/env bash
# scripts/fuzz.sh -- ./run fuzz: the widget fuzzer and the fuzzer of the
# OCaml surface.
top=${top:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# The widget fuzzer: libFuzzer for SECONDS over a working copy of the seed
# corpus; prints the executions, the coverage and every crash, each kept in
# tests/fuzz/regressions for ./run test to replay.  The OCaml fuzzer runs
# after it (run_ocaml_fuzz).
fuzz_execs_per_s=0
run_fuzz() { # seconds
    local seconds=$1 work=build-fuzz/work
    mkdir -p "$work/corpus" "$work/crashes"
    rm -f "$work"/crashes/*
    cp -n tests/fuzz/corpus/* "$work/corpus/" 2>/dev/null || true
    local log=$work/fuzz.log status=0
    echo "== C fuzzer: $seconds s (log: $log)"
    ( cd "$work" && env ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1" \
        LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$top/build-fuzz/kanv_fuzz" -seed="${KANV_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=30 \
        -max_len=256 -len_control=0 -rss_limit_mb=3072 -artifact_prefix=crashes/ -print_final_stats=1 corpus ) \
        >"$log" 2>&1 || status=$?
    local executions coverage corpus
    executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*' || echo 0)
    corpus=$(grep -o 'corp: [0-9]*/[0-9a-zA-Z]*' "$log" | tail -n 1 | cut -d' ' -f2)
    echo "executions: ${executions:-0}"
    echo "coverage: ${coverage:-0} (edges reached; features: $(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*'))"
    echo "corpus: ${corpus:-?} (inputs/bytes)"
    fuzz_execs_per_s=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
    local crashes=0 f kept
    for f in "$work"/crashes/*; do
        [ -e "$f" ] || continue
        crashes=$((crashes + 1))
        kept=tests/fuzz/regressions/$(basename "$f")
        cp "$f" "$kept"
        echo "crash: $kept"
    done
    echo "crashes: $crashes"
    if [ "$crashes" -gt 0 ] || [ "$status" -ne 0 ]; then
        grep -E 'ERROR|SUMMARY|kanv_fuzz:|runtime error|panic' "$log" | head -n 20
        return 1
    fi
}

# The fuzzer of the OCaml surface (tests/fuzz/fuzz_ocaml.ml), bytecode, for
# SECONDS with the same seed; prints its sequences, operations and the
# exceptions the package let through as it documents.
run_ocaml_fuzz() { # seconds
    local seconds=$1 log=build/fuzz-ocaml.log status=0
    echo "== OCaml fuzzer: $seconds s (log: $log)"
    build/kanv_fuzz_ocaml.byte --seed "${KANV_FUZZ_SEED:-1}" \
        --seconds "$seconds" >"$log" 2>&1 || status=$?
    grep -E '^(sequences|operations|exceptions_let_through_as_documented|kanv_fuzz_ocaml):' "$log" || true
    if [ "$status" -ne 0 ]; then
        echo "OCaml fuzzer: failed (status $status)"
        tail -n 20 "$log"
        return 1
    fi
}

# Run as a program, the arguments name a function of this file and give its
# own; it runs as ./run runs it, errexit off inside it.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    cd "$top"
    "$@" || exit $?
fi
