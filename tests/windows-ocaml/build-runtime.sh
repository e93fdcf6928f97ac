#!/usr/bin/env bash
# build-runtime.sh ORIG_TARBALL WORK_DIR
#
# OCaml's bytecode runtime for Windows, cross-built with mingw-w64 from
# OCaml's source (Debian's ocaml_4.13.1.orig.tar.gz, the version of Debian's
# ocamlc, so that the bytecode it writes runs unchanged), into
# WORK_DIR/install:
#   bin/libcamlrun_shared.dll   the whole runtime and its primitives, as one DLL
#   lib/libcamlrun_shared.dll.a its import library, which every stub DLL links
#   bin/ocamlrun.exe            the runtime's main, and nothing else
#   lib/ocaml/caml/             the runtime's headers for stub authors
# A stub DLL imports the runtime's symbols from that DLL by an ordinary PE
# import: there is no flexdll here, and never a second, static runtime.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tarball=$1
mkdir -p "$2"
work=$(cd "$2" && pwd)
host=x86_64-w64-mingw32
install=$work/install
src=$work/src
log=$work/build.log

rm -rf "$src" "$install"
mkdir -p "$src"
tar xzf "$tarball" -C "$src" --strip-components=1
cd "$src"
# configure insists on flexlink and flexdll.h for a mingw host; the
# stand-ins in shim/ answer for them (see the files).
export PATH="$here/shim:$PATH"
./configure --build=x86_64-pc-linux-gnu --host=$host --prefix="$install" --disable-native-compiler \
    --disable-ocamldoc --disable-debugger --disable-ocamltest >"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
# build_config.h is written by sak.exe, a Windows program, at build time: it
# is built first so that make takes the header written here as newer.
make -C runtime sak.exe >>"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
stdlib_dir="Z:$(echo "$install/lib/ocaml" | sed 's,/,\\\\,g')"
printf '#define OCAML_STDLIB_DIR L"%s"\n#define HOST "%s"\n' "$stdlib_dir" "$host" >runtime/build_config.h
make -C runtime -j"${KANV_JOBS:-$(nproc)}" libcamlrun.a prims.o >>"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }

mkdir -p "$install/bin" "$install/lib/ocaml/caml"
cd runtime
objects=$(ls ./*.b.o | grep -v '^\./main\.b\.o$')
# shellcheck disable=SC2086
$host-gcc -shared -o "$install/bin/libcamlrun_shared.dll" prims.o $objects -lws2_32 -lversion \
    -Wl,--export-all-symbols -Wl,--out-implib,"$install/lib/libcamlrun_shared.dll.a" >>"$log" 2>&1
$host-gcc -municode -o "$install/bin/ocamlrun.exe" main.b.o "$install/lib/libcamlrun_shared.dll.a" \
    -Wl,--stack,33554432 >>"$log" 2>&1
$host-strip "$install/bin/libcamlrun_shared.dll" "$install/bin/ocamlrun.exe"
# With the Windows m.h and s.h, CAMLextern is dllimport on mingw64: a stub
# DLL compiled against these headers imports the runtime's data properly.
cp caml/*.h caml/*.tbl "$install/lib/ocaml/caml/"
# The runtime's mingw libraries (winpthreads, libgcc) are linked statically
# by default on Debian's mingw-w64; nothing else to copy beside the DLL.
echo "OCaml runtime for Windows in $install"
