#!/usr/bin/env bash
# scripts/fuzz.sh -- ./run fuzz: the widget fuzzer and the fuzzer of the
# OCaml surface.
top=${top:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# The widget fuzzer: libFuzzer for SECONDS over a working copy of the seed
# corpus; prints the executions, the coverage and every crash, each kept in
# tests/fuzz/regressions for ./run test to replay.  The OCaml fuzzer runs
# after it (run_ocaml_fuzz).  It runs fuzz_jobs workers side by side
# (libFuzzer's fork mode: processes that each run inputs as the single
# process does, and whose finds go into the one corpus; with one worker, a
# single process).  A crash, a leak, a timeout or an out-of-memory in any
# worker ends the run as it ends a single process, its input kept.
fuzz_execs_per_s=0

# Half the machine's cores, at most 8 (the one X server they share, not
# the cores, is what limits more), at least 1; KANV_FUZZ_JOBS overrides.
fuzz_jobs() {
    local n=$(($(nproc) / 2))
    [ "$n" -gt 8 ] && n=8
    [ "$n" -lt 1 ] && n=1
    echo "${KANV_FUZZ_JOBS:-$n}"
}

run_fuzz() { # seconds
    local seconds=$1 work=build-fuzz/work jobs
    jobs=$(fuzz_jobs)
    local parallel=()
    [ "$jobs" -gt 1 ] && parallel=(-fork="$jobs" -ignore_crashes=0 -ignore_ooms=0 -ignore_timeouts=0)
    mkdir -p "$work/corpus" "$work/crashes"
    rm -f "$work"/crashes/*
    cp -n tests/fuzz/corpus/* "$work/corpus/" 2>/dev/null || true
    local log=$work/fuzz.log status=0 started=$SECONDS
    echo "== C fuzzer: $seconds s, $jobs worker(s) (log: $log)"
    ( cd "$work" && env ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1" \
        LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$top/build-fuzz/kanv_fuzz" -seed="${KANV_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=30 \
        -max_len=256 -len_control=0 -rss_limit_mb=3072 -artifact_prefix=crashes/ -print_final_stats=1 \
        "${parallel[@]}" corpus ) >"$log" 2>&1 || status=$?
    local elapsed=$((SECONDS - started)) executions coverage features
    # A single process prints its final statistics.  In fork mode the
    # counts are the inputs of the corpus, which the first process runs
    # before the workers start, and the workers' executions, which the
    # supervisor's last status line ("#N: cov: ... job: J") counts; the log
    # of a worker that failed is copied into the log with its own status
    # lines and statistics, which count only that worker's.
    local status_lines='^#[0-9]+\s'
    if grep -q '^INFO: -fork=' "$log"; then
        local seeds worked
        status_lines='^#[0-9]+: cov:'
        seeds=$(grep -o '[0-9]* seed inputs' "$log" | head -n 1 | grep -o '^[0-9]*')
        worked=$(grep -E "$status_lines" "$log" | tail -n 1 | grep -o '^#[0-9]*' | tr -d '#')
        executions=$((${seeds:-0} + ${worked:-0}))
    else
        executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    fi
    coverage=$(grep -E "$status_lines" "$log" | grep -o 'cov: [0-9]*' | tail -n 1 | grep -o '[0-9]*')
    features=$(grep -E "$status_lines" "$log" | grep -o 'ft: [0-9]*' | tail -n 1 | grep -o '[0-9]*')
    echo "executions: ${executions:-0}"
    echo "coverage: ${coverage:-0} (libFuzzer's count of what the inputs reached; features: ${features:-0})"
    echo "corpus: $(find "$work/corpus" -type f | wc -l) inputs"
    [ "$elapsed" -gt 0 ] || elapsed=1
    fuzz_execs_per_s=$((${executions:-0} / elapsed))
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
