#!/usr/bin/env bash
# scripts/format.sh -- the C and C++ files of the tree in the style
# .clang-format pins, with clang-format 14: check_format (a CTest test)
# names every file it would change and fails; apply_format (./run format)
# changes them.
top=${top:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

clang_format=clang-format-14

# The tree's C and C++ files: git's list in a checkout, else every one
# outside the build folders.
source_files() {
    if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$top" ls-files '*.c' '*.cpp' '*.h'
    else
        (cd "$top" && find . \( -path ./build -o -path './build-*' -o -path ./.git \) -prune -o \
            \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
    fi
}

check_format() {
    local f unformatted=0
    while IFS= read -r f; do
        if ! "$clang_format" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
            echo "not formatted: $f (./run format formats it)"
            unformatted=$((unformatted + 1))
        fi
    done < <(source_files)
    echo "$unformatted file(s) not formatted"
    [ "$unformatted" -eq 0 ]
}

apply_format() {
    source_files | xargs "$clang_format" --style=file -i
}

# Run as a program, the arguments name a function of this file and give its
# own; it runs as ./run runs it, errexit off inside it.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    cd "$top"
    "$@" || exit $?
fi
