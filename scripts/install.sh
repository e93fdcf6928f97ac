#!/usr/bin/env bash
# scripts/install.sh -- what ./run install puts where, and the checks of the
# installed packages, which CTest runs (tests/package/CMakeLists.txt).
# Sourced by ./run; on its own, "scripts/install.sh FUNCTION ARGS...".
top=${top:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# The files of the findlib package "kanv", as build folder DIR stages them,
# but for its META (install_package writes the installed one).
package_files() { # DIR
    local f
    for f in kanv.cma kanv.cmxa kanv.a kanv.cmi kanv.cmx kanv.mli kanv.cmt kanv.cmti kanv_gl.cmi kanv_gl.cmx \
        kanv_gl.mli kanv_gl.cmt kanv_gl.cmti libkanv.a libkanv_ml.a libkanv_gl.a dllkanv.so dllkanv_gl.so; do
        echo "$1/findlib/kanv/$f"
    done
}

# The folder the OCaml package is installed in when no DESTDIR is given:
# one that Debian's findlib and dune 2.9 both search with the machine's own
# configuration.  Findlib installs into its destdir (/usr/local/lib/ocaml/
# VERSION), but dune 2.9 searches only OCaml's own library folder
# (/usr/lib/ocaml, its findlib_path in "dune build --verbose"), which is on
# findlib's path as well; that folder, when findlib's path has it.
ocaml_site() {
    local where
    where=$(ocamlfind ocamlc -where)
    if env -u OCAMLPATH ocamlfind printconf path | grep -qx "$where"; then
        echo "$where"
    else
        env -u OCAMLPATH ocamlfind printconf destdir
    fi
}

# Installs the package of build folder DIR with ocamlfind, into DESTDIR (a
# site-lib folder), by default into ocaml_site; a kanv package in findlib's
# own destdir (from an earlier install) is removed, so that only one is
# found.  The stub libraries go to the site's stublibs folder when it has
# one (OCaml's own is on ocamlrun's ld.conf), else stay in the package's
# folder, where ocamlc finds them when it links.  The META names that
# folder, so that a bytecode program built against the installed package
# finds them with no CAML_LD_LIBRARY_PATH.
install_package() { # DIR [DESTDIR]
    local dir=$1 site=${2:-} stublibs meta
    if [ -z "$site" ]; then
        site=$(ocaml_site)
        env -u OCAMLPATH ocamlfind remove kanv >/dev/null 2>&1 || true
    fi
    mkdir -p "$site"
    stublibs=$site/stublibs
    [ -d "$stublibs" ] || stublibs=$site/kanv
    meta=$(mktemp -d)
    grep -v '^linkopts(byte)' "$dir/findlib/kanv/META" >"$meta/META"
    echo "linkopts(byte) = \"-dllpath $stublibs\"" >>"$meta/META"
    ocamlfind remove -destdir "$site" kanv >/dev/null 2>&1 || true
    ocamlfind install -destdir "$site" -ldconf ignore kanv "$meta/META" $(package_files "$dir")
    rm -rf "$meta"
}

# The C and Tcl side of an installation from build folder DIR, under ROOT
# (empty: the system; a staging folder otherwise) and PREFIX (default
# /usr/local), in the layout Debian's Tk extensions use:
#   PREFIX/lib/tcltk/kanv1.5/       the Tcl package: libkanv1.5.so and
#                                   pkgIndex.tcl (/usr/local/lib/tcltk is
#                                   on the auto_path of Debian's Tcl)
#   PREFIX/include/kanv.h           the public header
#   PREFIX/lib/libkanv.a            the library, for C and C++ programs
#   PREFIX/lib/pkgconfig/kanv.pc    its compiler and linker flags
#   PREFIX/share/man/mann/kanv.n    the manual page (man kanv)
install_library() { # DIR [ROOT]
    local dir=$1 root=${2:-} prefix=${PREFIX:-/usr/local}
    local to=$root$prefix
    install -d "$to/lib/tcltk/kanv1.5" "$to/include" "$to/lib/pkgconfig" "$to/share/man/mann"
    install -m 755 "$dir/tcl/kanv1.5/libkanv1.5.so" "$to/lib/tcltk/kanv1.5/"
    install -m 644 "$dir/tcl/kanv1.5/pkgIndex.tcl" "$to/lib/tcltk/kanv1.5/"
    install -m 644 include/kanv.h "$to/include/kanv.h"
    install -m 644 "$dir/libkanv.a" "$to/lib/libkanv.a"
    sed "s|@prefix@|$prefix|" widget/kanv.pc.in >"$to/lib/pkgconfig/kanv.pc"
    chmod 644 "$to/lib/pkgconfig/kanv.pc"
    install -m 644 doc/kanv.n "$to/share/man/mann/kanv.n"
}

# Installs the package in a scratch folder, builds two programs away from
# the tree with "ocamlfind ocamlopt -package kanv -linkpkg" as a user does,
# and runs them: tests/package/outside.ml, whose output must be
# tests/package/outside.expected (native, and bytecode with no
# CAML_LD_LIBRARY_PATH), and the README's example, which must build and
# keep running its main loop.  One check.
outside_check() {
    local scratch ok=1 output status=0
    scratch=$(mktemp -d)
    install_package "$top/build" "$scratch/site-lib" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; ok=0; }
    mkdir "$scratch/program"
    cp tests/package/outside.ml "$scratch/program/"
    sed -n '/^<!-- example: spin.ml -->$/,/^```$/p' README.md | sed '1,2d;$d' >"$scratch/program/spin.ml"
    if [ $ok -eq 1 ]; then
        (
            cd "$scratch/program"
            export OCAMLPATH="$scratch/site-lib"
            ocamlfind ocamlopt -package kanv -linkpkg outside.ml -o outside &&
                ocamlfind ocamlc -package kanv -linkpkg outside.ml -o outside.byte &&
                ocamlfind ocamlopt -package kanv -linkpkg spin.ml -o spin
        ) >"$scratch/build.log" 2>&1 || { echo "building outside the tree failed:"; cat "$scratch/build.log"; ok=0; }
    fi
    if [ $ok -eq 1 ]; then
        local program
        for program in outside outside.byte; do
            status=0
            output=$(env -u CAML_LD_LIBRARY_PATH "$scratch/program/$program" 2>&1) || status=$?
            if [ "$status" -ne 0 ] || [ "$output" != "$(cat tests/package/outside.expected)" ]; then
                echo "$program: status $status, output:"
                echo "$output"
                ok=0
            fi
        done
        status=0
        timeout 3 "$scratch/program/spin" >"$scratch/spin.log" 2>&1 || status=$?
        if [ "$status" -ne 124 ]; then
            echo "the README example ended with status $status before it was stopped:"
            cat "$scratch/spin.log"
            ok=0
        fi
    fi
    rm -rf "$scratch"
    [ $ok -eq 1 ]
}

# The C and Tcl side installed in a staging folder as ./run install lays it
# out, and CHECK run on it with the staging folder and the installed prefix
# in it: the Tcl package in a fresh Debian wish8.6 (tests/package/
# package_suite.tcl, with nm on its library), and the C program
# examples/draw_and_dump.c built with gcc -std=c99 -Wall -Werror against
# the installed header and library (through kanv.pc), run on an EPS path
# with non-ASCII characters.
with_installed_library() { # CHECK
    local scratch status=0
    scratch=$(mktemp -d)
    install_library "$top/build" "$scratch" >/dev/null
    "$1" "$scratch" "$scratch${PREFIX:-/usr/local}" || status=$?
    rm -rf "$scratch"
    return $status
}

tcl_package_check() { # scratch installed-prefix
    wish8.6 tests/package/package_suite.tcl "$2/lib/tcltk" nm
}

# /usr/local/lib/tcltk, where ./run install puts the Tcl package, is on
# wish8.6's auto_path.
auto_path_check() {
    echo 'puts $auto_path; exit' | wish8.6 | tr ' ' '\n' | grep -qx /usr/local/lib/tcltk
}

c_program_check() { # scratch installed-prefix
    local scratch=$1 installed=$2 flags
    flags=$(PKG_CONFIG_PATH=$installed/lib/pkgconfig pkg-config --define-variable=prefix="$installed" \
        --cflags --libs kanv)
    # shellcheck disable=SC2086
    gcc -std=c99 -Wall -Werror -o "$scratch/draw_and_dump" examples/draw_and_dump.c $flags
    local eps="$scratch/dump-été-π.eps"
    "$scratch/draw_and_dump" "$eps"
    head -c 23 "$eps" | grep -qx '%!PS-Adobe-2.0 EPSF-1.2'
}

# The OCaml package installed where the machine's findlib and dune find it
# (ocaml_site, no OCAMLPATH): a dune project builds tests/package/outside.ml against it
# natively and as bytecode, both give outside.expected (the bytecode with
# no CAML_LD_LIBRARY_PATH), and the package holds its .cmt and .cmti files.
# A package installed before the check is left installed (as this build's,
# which is what ./run install puts there); otherwise it is removed again.
installed_ocaml_check() {
    local had=0 scratch status=0
    env -u OCAMLPATH ocamlfind query kanv >/dev/null 2>&1 && had=1
    scratch=$(mktemp -d)
    install_package "$top/build" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; status=1; }
    if [ $status -eq 0 ]; then
        (
            set -e
            local dir
            dir=$(env -u OCAMLPATH ocamlfind query kanv) || exit 1
            for f in kanv.cmt kanv.cmti kanv_gl.cmt kanv_gl.cmti; do [ -f "$dir/$f" ] || { echo "no $f in $dir"; exit 1; }; done
            cp tests/package/outside.ml tests/package/dune tests/package/dune-project "$scratch/" || exit 1
            cd "$scratch" || exit 1
            env -u OCAMLPATH dune build --root . ./outside.exe ./outside.bc 2>&1 || exit 1
            for program in outside.exe outside.bc; do
                output=$(env -u CAML_LD_LIBRARY_PATH "_build/default/$program" 2>&1) || { echo "$program: $output"; exit 1; }
                [ "$output" = "$(cat "$top/tests/package/outside.expected")" ] || { echo "$program: $output"; exit 1; }
            done
        ) || status=1
    fi
    [ $had -eq 1 ] || ocamlfind remove -destdir "$(ocaml_site)" kanv >/dev/null 2>&1 || true
    rm -rf "$scratch"
    return $status
}

# The package as dune builds it in the tree (dune build @install, into
# build/dune), installed with dune into a scratch prefix, and a user's dune
# project against it: tests/package's dune files with tests/package/
# outside.ml, built natively and as bytecode, both giving outside.expected,
# the bytecode loading the stub library of dune's package (dllkanv_stubs).
# As under opam, OCAMLPATH names the prefix's library folder and
# CAML_LD_LIBRARY_PATH its stublibs.  The Kanv_gl that dune's rule
# generates is the one CMake's build does.
dune_package_check() {
    local scratch status=0
    scratch=$(mktemp -d)
    (
        local prefix=$scratch/prefix program output
        dune build --root "$top" --build-dir "$top/build/dune" @install 2>&1 || exit 1
        dune install --root "$top" --build-dir "$top/build/dune" --prefix "$prefix" kanv 2>&1 || exit 1
        for f in kanv_gl.ml kanv_gl.mli; do
            cmp "$top/build/dune/default/ocaml/lib/$f" "$top/build/ocaml-gl/$f" || exit 1
        done
        mkdir "$scratch/program" || exit 1
        cp tests/package/outside.ml tests/package/dune tests/package/dune-project "$scratch/program/" || exit 1
        cd "$scratch/program" || exit 1
        export OCAMLPATH=$prefix/lib CAML_LD_LIBRARY_PATH=$prefix/lib/stublibs
        dune build --root . ./outside.exe ./outside.bc 2>&1 || exit 1
        grep -qa dllkanv_stubs _build/default/outside.bc || { echo "outside.bc does not load dllkanv_stubs"; exit 1; }
        for program in outside.exe outside.bc; do
            output=$("_build/default/$program" 2>&1) || { echo "$program: $output"; exit 1; }
            [ "$output" = "$(cat "$top/tests/package/outside.expected")" ] || { echo "$program: $output"; exit 1; }
        done
    ) || status=1
    rm -rf "$scratch"
    return $status
}

# Run as a program, the arguments name a function of this file and give its
# own; it runs as ./run runs it, errexit off inside it.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    cd "$top"
    "$@" || exit $?
fi
