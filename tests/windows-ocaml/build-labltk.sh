#!/usr/bin/env bash
# build-labltk.sh linux OUT_DIR
# build-labltk.sh windows OUT_DIR OCAML_RUNTIME_DIR TCLTK_DIR
#
# Our labltk primitives (camltk_prims.c) as the stub library labltk.cma
# names: OUT_DIR/dlllabltk.so on Linux, against Debian's Tcl/Tk and OCaml
# headers; or, for Windows, OUT_DIR/dlllabltk.dll against the runtime of
# build-runtime.sh (its headers and import library) and the Tcl/Tk of
# TCLTK_DIR (an installation with include/ and lib/).  Bytecode naming
# dlllabltk links here against Debian's labltk.cma as always, and runs on
# either.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kind=$1
mkdir -p "$2"
out=$(cd "$2" && pwd)
flags=(-std=c99 -O2 -g -Wall -Wextra -Werror)

case "$kind" in
linux)
    gcc "${flags[@]}" -shared -fPIC -fvisibility=hidden -I/usr/include/tcl8.6 -I"$(ocamlfind ocamlc -where)" \
        "$here/camltk_prims.c" -o "$out/dlllabltk.so" -ltk8.6 -ltcl8.6
    ;;
windows)
    runtime=$3 tcltk=$4
    x86_64-w64-mingw32-gcc "${flags[@]}" -shared -I"$tcltk/include" -I"$runtime/lib/ocaml" \
        "$here/camltk_prims.c" -o "$out/dlllabltk.dll" -L"$tcltk/lib" -ltk86 -ltcl86 \
        -L"$runtime/lib" -lcamlrun_shared -Wl,--disable-auto-import,--disable-runtime-pseudo-reloc
    ;;
*)
    echo "usage: build-labltk.sh linux OUT_DIR | windows OUT_DIR OCAML_RUNTIME_DIR TCLTK_DIR" >&2
    exit 2
    ;;
esac
