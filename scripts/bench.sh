#!/usr/bin/env bash
# scripts/bench.sh -- ./run bench: every benchmark program of the Release
# build (build-release), then the figures of the run in one table.
top=${top:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

run_bench() {
    # Every benchmark program of the build, the widget's own first; then
    # the figures of this run gathered into one table.
    local out
    out=$(mktemp)
    for b in build-release/kanv_bench build-release/kanv_bench_*; do
        if [ -x "$b" ]; then "$b" | tee -a "$out"; fi
    done
    echo
    echo "== figures of this run (median of the per-pair values; spread: their interquartile range)"
    awk 'NR == FNR { if ($0 !~ /^#/ && NF == 2) { order[++n] = $1; target[$1] = $2 } next }
         { sub(/:$/, "", $1); value[$1] = $2 }
         END { printf "%-28s %10s %10s  %s\n", "figure", "value", "spread", "target"
               for (i = 1; i <= n; i++) { f = order[i]
                   printf "%-28s %10s %10s  %s\n", f, (f in value) ? value[f] : "-",
                          (f "_spread" in value) ? value[f "_spread"] : "-", target[f] } }' \
        bench/targets.txt "$out"
    rm -f "$out"
}

# Run as a program, the arguments name a function of this file and give its
# own; it runs as ./run runs it, errexit off inside it.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    cd "$top"
    "$@" || exit $?
fi
