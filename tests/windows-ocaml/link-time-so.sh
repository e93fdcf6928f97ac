#!/usr/bin/env bash
# link-time-so.sh WINDOWS_DLL OUT_SO
#
# Debian's ocamlc opens every -dllib library NAME as dllNAME.so on its
# search path to check the primitives a program uses, even with
# -no-check-prims, and reads only ELF libraries (or flexdll's export table,
# which a plain mingw DLL has not).  This writes an ELF library exporting
# the DLL's names as empty functions: put on ocamlc's -I path at link time,
# it lets bytecode for Windows name the DLL.  It is never loaded to run.
set -euo pipefail
dll=$1 out=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
x86_64-w64-mingw32-objdump -p "$dll" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    awk '/^\t\[/ { print $NF }' | grep -E '^[A-Za-z_][A-Za-z0-9_]*$' |
    sed 's/.*/void &(void) {}/' >"$scratch/exports.c"
if [ ! -s "$scratch/exports.c" ]; then
    echo "link-time-so.sh: $dll exports nothing" >&2
    exit 1
fi
gcc -shared -fPIC -o "$out" "$scratch/exports.c"
