#!/usr/bin/env bash
# scripts/soak.sh -- ./run soak: the leak soak on its own and under valgrind.
top=${top:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# The leak soak: once on its own, for resident memory per 1000 cycles after
# a warm-up block (at most 64 KB of growth per 1000), then under valgrind's
# memcheck, and the OCaml demo's scene for 300 frames under memcheck too;
# memcheck must find no error and nothing definitely or indirectly lost
# outside its suppressions (tests/soak/valgrind.supp).  Under valgrind
# Mesa draws with softpipe: llvmpipe's generated code runs slower there and
# tells memcheck nothing about our code.
run_soak() {
    local log=build-release/soak-valgrind.log status=0
    echo "== soak, resident memory (5 blocks of 1000 cycles, the first a warm-up)"
    build-release/kanv_soak --cycles 1000 --blocks 5 --rebuilds 100 --fonts 100 --dumps 100 --max-growth-kb 64 ||
        status=$?
    echo "== soak under valgrind memcheck (log: $log)"
    GALLIUM_DRIVER=softpipe valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
        --errors-for-leak-kinds=definite,indirect --error-exitcode=1 --keep-debuginfo=yes --num-callers=40 \
        --suppressions="$top/tests/soak/valgrind.supp" \
        build-release/kanv_soak --cycles 1000 --rebuilds 100 --fonts 100 --dumps 100 >"$log" 2>&1 || status=$?
    # Its memory figures are valgrind's own: the run on its own above has them.
    grep -vE '^==[0-9]+==|_kb: ' "$log" || true
    grep -E 'ERROR SUMMARY|definitely lost:|indirectly lost:|possibly lost:|All heap blocks' "$log" | sed 's/^==[0-9]*== *//'
    local demo_log=build-release/soak-valgrind-demo.log
    echo "== the OCaml demo's scene for 300 frames under valgrind memcheck (log: $demo_log)"
    GALLIUM_DRIVER=softpipe valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
        --errors-for-leak-kinds=definite,indirect --error-exitcode=1 --keep-debuginfo=yes --num-callers=40 \
        --suppressions="$top/tests/soak/valgrind.supp" \
        build-release/kanv_demo_ocaml --frames 300 >"$demo_log" 2>&1 || status=$?
    grep -vE '^==[0-9]+==' "$demo_log" || true
    grep -E 'ERROR SUMMARY|definitely lost:|indirectly lost:|possibly lost:|All heap blocks' "$demo_log" |
        sed 's/^==[0-9]*== *//'
    return "$status"
}

# Run as a program, the arguments name a function of this file and give its
# own; it runs as ./run runs it, errexit off inside it.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    cd "$top"
    "$@" || exit $?
fi
