#!/usr/bin/env bash
# include_directions.sh [SOURCE-FOLDER] -- every include of the library's
# own headers points down the house, and the platform interface's neutral
# headers name no backend.  Prints each include that does not, and ends
# with "N passed, N failed" (one case per rule below).
#
# The floors, from the top: widget/ (the Tcl-facing core) above native/
# (realization, window procedure, contexts, overlay) above export/ above
# palette/ and fonts/ above boundary/ (the error channel and guarded calls)
# and platform/ (the interface and its backends), with include/kanv.h, the
# public header, below them all: anyone may read it.  A folder includes its
# own headers and those of floors below, never one of its own floor or
# above.  ocaml/, a client of the library, includes the public header and
# its own only.
set -uo pipefail
cd "${1:-$(dirname "$0")/../..}"

floor_of() {
    case "$1" in
    widget) echo 6 ;;
    native) echo 5 ;;
    export) echo 4 ;;
    palette | fonts) echo 3 ;;
    boundary | platform) echo 2 ;;
    include) echo 1 ;;
    *) echo "" ;;
    esac
}

# The project folder an include of FILE names: "kanv.h" is the public
# header; "folder/name.h" that folder's; a relative or bare name is beside
# FILE.  Empty for a header that is none of the project's (a system one, or
# one the build makes).
folder_of_include() { # FILE INCLUDED
    local file=$1 included=$2 here resolved
    here=$(dirname "$file")
    case "$included" in
    kanv.h) echo include; return ;;
    ../* | ./*) resolved=$(realpath -m --relative-to=. "$here/$included") ;;
    */*) resolved=$included ;;
    *) resolved=$here/$included ;;
    esac
    [ -e "$resolved" ] || { echo ""; return; }
    echo "${resolved%%/*}"
}

passed=0 failed=0
case_result() { # ok message
    if [ "$1" -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED $2"; fi
}

# Rule 1: the library's folders include down only.
ok=1
for file in $(find widget native export palette fonts boundary platform include -name '*.h' -o -name '*.cpp' | sort); do
    from=${file%%/*}
    while IFS= read -r included; do
        to=$(folder_of_include "$file" "$included")
        [ -z "$to" ] || [ "$to" = "$from" ] && continue
        if [ -z "$(floor_of "$to")" ] || [ "$(floor_of "$to")" -ge "$(floor_of "$from")" ]; then
            echo "$file includes \"$included\" ($to/ is not below $from/)"
            ok=0
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done
case_result $ok "the library's includes point down"

# Rule 2: the OCaml binding reads the public header and its own files only.
ok=1
for file in $(find ocaml -name '*.h' -o -name '*.cpp' -o -name '*.c' | sort); do
    while IFS= read -r included; do
        to=$(folder_of_include "$file" "$included")
        [ -z "$to" ] || [ "$to" = ocaml ] || [ "$to" = include ] && continue
        echo "$file includes \"$included\" (the binding reads the public header and its own only)"
        ok=0
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done
case_result $ok "ocaml/ includes the public header and its own only"

# Rule 3: the platform interface's neutral headers (platform/*.h) name no
# backend; each backend includes what it needs.
ok=1
for file in platform/*.h; do
    while IFS= read -r included; do
        case "$included" in
        x11/* | win32/* | */x11/* | */win32/*)
            echo "$file includes \"$included\" (a backend's header in the neutral interface)"
            ok=0
            ;;
        esac
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done
case_result $ok "the neutral platform headers include no backend"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
