#!/usr/bin/env bash
# scripts/doc.sh -- the manual page's check and the OCaml module's
# documentation, which ./run install builds and CTest checks.
top=${top:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# The manual page renders with no warning from man or groff.
check_manual_page() {
    local warnings
    warnings=$( (MANWIDTH=80 MAN_KEEP_STDERR=1 man --warnings=all -l doc/kanv.n >/dev/null
                 groff -man -ww -z doc/kanv.n) 2>&1)
    if [ -n "$warnings" ]; then
        echo "$warnings"
        return 1
    fi
    MANWIDTH=80 man -l doc/kanv.n 2>/dev/null | grep -q 'kanv pathName'
}

# The OCaml module's documentation, from its interfaces, in DIR/doc (DIR: a
# build folder, default build); any warning fails.  Kanv_gl's is the
# interface the build writes (DIR/ocaml-gl/kanv_gl.mli): the small binding
# and the generated Gl, whose every command's comment is checked too (about
# 14 s of the run).  odoc is not packaged for Debian 12, so this is
# ocamldoc, which comes with Debian's OCaml.
build_ocaml_documentation() { # [DIR]
    local dir=${1:-build}
    rm -rf "$dir/doc"
    mkdir -p "$dir/doc"
    local warnings
    warnings=$(ocamlfind ocamldoc -package labltk -I "$dir/findlib/kanv" -warn-error -html -d "$dir/doc" -t Kanv \
        ocaml/lib/kanv.mli "$dir/ocaml-gl/kanv_gl.mli" 2>&1) || { echo "$warnings"; return 1; }
    if [ -n "$warnings" ]; then
        echo "$warnings"
        return 1
    fi
    grep -q 'Kanv.create' "$dir/doc/Kanv.html" &&
        grep -q 'glBufferData' "$dir/doc/Kanv_gl.Gl.html" &&
        grep -q 'glDebugMessageCallback' "$dir/doc/Kanv_gl.Gl.html"
}

# Run as a program, the arguments name a function of this file and give its
# own; it runs as ./run runs it, errexit off inside it.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    cd "$top"
    "$@" || exit $?
fi
