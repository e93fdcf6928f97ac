#!/usr/bin/env bash
# unix-primitives.sh UNIX_CMA IMPLEMENTED_C OUT_C
#
# The rest of the Unix library's primitives for the Windows test runtime.
# The runtime refuses, at start-up, bytecode naming a primitive that no
# loaded DLL has, and Debian's unix.cma names all of its own (every program
# that links it, whatever it calls).  unix_prims.c implements the few the
# test programs use; this writes, into OUT_C, one function for each other
# primitive that UNIX_CMA declares and OCaml's runtime does not have
# built in, raising Unix.Unix_error (ENOSYS, NAME, "") when called.
set -euo pipefail
cma=$1 implemented=$2 out=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ocamlobjinfo "$cma" |
    awk '/^Primitives declared in this module:/ { p = 1; next } /^[^\t]/ { p = 0 } p { sub(/^\t/, ""); print }' |
    sort -u >"$scratch/declared"
ocamlrun -p | sort -u >"$scratch/builtin"
grep -oE '^CAMLprim value [a-z_0-9]+' "$implemented" | awk '{ print $3 }' | sort -u >"$scratch/implemented"
comm -23 "$scratch/declared" "$scratch/builtin" | comm -23 - "$scratch/implemented" >"$scratch/missing"
if [ ! -s "$scratch/declared" ] || [ ! -s "$scratch/missing" ]; then
    echo "unix-primitives.sh: no primitives read from $cma" >&2
    exit 1
fi
{
    echo "/* Written by tests/windows-ocaml/unix-primitives.sh from $(basename "$cma"). */"
    echo '#include "unix_prims.h"'
    # shellcheck disable=SC2016
    awk '{ printf "CAMLprim value %s(value a)\n{\n    (void)a;\n    unix_prims_unavailable(\"%s\");\n}\n", $1, $1 }' \
        "$scratch/missing"
} >"$out.tmp"
mv "$out.tmp" "$out"
