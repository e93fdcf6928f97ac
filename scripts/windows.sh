#!/usr/bin/env bash
# scripts/windows.sh -- the Windows build: its set-up (Tcl/Tk and OCaml's
# runtime for Windows, the Wine prefix, our labltk primitives), Wine on a
# private Xvfb, and the checks of the Windows suites, which CTest runs
# (tests/windows/CMakeLists.txt).  Sourced by ./run; on its own,
# "scripts/windows.sh FUNCTION ARGS...".
top=${top:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
. "$top/scripts/packages.sh"
. "$top/scripts/display.sh"

# --- the Windows build ---------------------------------------------------------
#
# Cached under build/: the Tcl/Tk sources (build/win-src), their Windows
# build (build/win-tcltk/install), the Wine prefix (build/wine-prefix), and
# the apt configuration the sources may come through (build/apt).

win_src=$top/build/win-src
win_tcltk=$top/build/win-tcltk
export WINEPREFIX=$top/build/wine-prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
tk_version=8.6.13
win_ocaml=$top/build/win-ocaml
ocaml_version=4.13.1

# Debian source packages (downloaded, not unpacked) into a folder, through
# the machine's deb-src entries when they list the versions wanted, or else
# through deb-src entries of our own derived from its deb entries, in an apt
# configuration under build/apt (scripts/fetch-debian-sources); nothing is
# written under /etc/apt.
fetch_debian_sources() { # folder package=upstream-version...
    scripts/fetch-debian-sources "$1" "$top/build/apt" "${@:2}"
}

# Tcl and Tk for Windows, built once with mingw-w64 from Debian's upstream
# tarballs (Debian's own patches are for its Linux packages).
ensure_windows_tcltk() {
    [ -x "$win_tcltk/install/bin/wish86.exe" ] && return 0
    if ! ls "$win_src"/tk8.6_${tk_version}.orig.tar.gz >/dev/null 2>&1; then
        fetch_debian_sources "$win_src" tcl8.6=$tk_version tk8.6=$tk_version
    fi
    echo "building Tcl/Tk $tk_version for Windows (once; cached in build/win-tcltk)"
    rm -rf "$win_tcltk"
    mkdir -p "$win_tcltk/tcl-build" "$win_tcltk/tk-build"
    tar xzf "$win_src"/tcl8.6_${tk_version}*.orig.tar.gz -C "$win_tcltk"
    tar xzf "$win_src"/tk8.6_${tk_version}.orig.tar.gz -C "$win_tcltk"
    local prefix=$win_tcltk/install host=x86_64-w64-mingw32 log=$win_tcltk/build.log
    (cd "$win_tcltk/tcl-build" &&
        ../tcl$tk_version/win/configure --host=$host --enable-64bit --enable-threads --prefix="$prefix" &&
        make -j2 && make install) >"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
    (cd "$win_tcltk/tk-build" &&
        ../tk$tk_version/win/configure --host=$host --enable-64bit --enable-threads --prefix="$prefix" \
            --with-tcl="$win_tcltk/tcl-build" &&
        make -j2 && make install) >>"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
}

# The Wine prefix, made once: no window manager wait for new windows.
ensure_wine_prefix() {
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    echo "making the Wine prefix (once; cached in build/wine-prefix)"
    wineboot --init >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w
}

# OCaml's bytecode runtime for Windows (build/win-ocaml/install), built
# once from the source of Debian's OCaml, the version of Debian's ocamlc.
ensure_windows_ocaml() {
    [ -x "$win_ocaml/install/bin/ocamlrun.exe" ] && [ -f "$win_ocaml/install/lib/libcamlrun_shared.dll.a" ] &&
        return 0
    if ! ls "$win_src"/ocaml_${ocaml_version}.orig.tar.gz >/dev/null 2>&1; then
        fetch_debian_sources "$win_src" ocaml=$ocaml_version
    fi
    echo "building OCaml $ocaml_version's bytecode runtime for Windows (once; cached in build/win-ocaml)"
    tests/windows-ocaml/build-runtime.sh "$win_src/ocaml_${ocaml_version}.orig.tar.gz" "$win_ocaml"
}

# The labltk programs of tests/windows-ocaml, bytecode compiled here once
# for both platforms (build/labltk-programs), and our labltk primitives for
# Linux (build/labltk-linux/dlllabltk.so).
build_labltk_checks() {
    local dir=$top/build/labltk-programs
    mkdir -p "$dir"
    cp tests/windows-ocaml/labltk_features.ml tests/windows-ocaml/labltk_fileevent.ml "$dir/"
    (cd "$dir" &&
        ocamlfind ocamlc -package labltk -linkpkg labltk_features.ml -o labltk_features.byte &&
        ocamlfind ocamlc -package labltk,unix -linkpkg labltk_fileevent.ml -o labltk_fileevent.byte)
    tests/windows-ocaml/build-labltk.sh linux build/labltk-linux
}

# The demo's bytecode over the stub libraries of the path: it must end
# normally, print its EPS file and screenshot paths, and write an EPS file
# with the same bounding box and a PNG of the same size as over Debian's
# dlllabltk.so.
check_demo_over() { # CAML_LD_LIBRARY_PATH
    local scratch status=0
    scratch=$(mktemp -d)
    (cd "$scratch" && env -u CAML_LD_LIBRARY_PATH CAML_LD_LIBRARY_PATH="$top/build" \
        "$top/build/kanv_demo_ocaml.byte" --screenshot debian.png --eps debian.eps >debian.log 2>&1 &&
        CAML_LD_LIBRARY_PATH=$1 "$top/build/kanv_demo_ocaml.byte" --screenshot ours.png --eps ours.eps \
            >ours.log 2>&1) || status=$?
    if [ "$status" -eq 0 ]; then
        local kind
        for kind in debian ours; do
            [ "$(tail -n 1 "$scratch/$kind.log")" = "screenshot: $kind.png" ] || { cat "$scratch/$kind.log"; status=1; }
            head -n 1 "$scratch/$kind.eps" | grep -q '^%!PS-Adobe-[0-9.]* EPSF' || status=1
        done
        [ "$(grep -m1 '^%%BoundingBox' "$scratch/ours.eps")" = "$(grep -m1 '^%%BoundingBox' "$scratch/debian.eps")" ] ||
            status=1
        [ "$(pngtopnm "$scratch/ours.png" | pnmfile)" = "$(pngtopnm "$scratch/debian.png" | pnmfile)" ] || status=1
        grep -m1 '^%%BoundingBox' "$scratch/ours.eps"
        pngtopnm "$scratch/ours.png" | pnmfile
    else
        cat "$scratch"/*.log
    fi
    rm -rf "$scratch"
    return "$status"
}

# Windows paths for Wine, Z: being the root.
wine_path() { echo "Z:${1//\//\\}"; }

# Our labltk primitives for Windows against the runtime and Tcl/Tk above.
build_windows_labltk() {
    tests/windows-ocaml/build-labltk.sh windows "$win_ocaml/labltk" "$win_ocaml/install" "$win_tcltk/install"
}

# A stub library that exists only as a Windows DLL: Debian's ocamlc refuses
# to link bytecode naming it, links it with its link-time ELF library
# (tests/windows-ocaml/link-time-so.sh), and our runtime under Wine then
# loads the DLL and calls its primitive.  The DLL is our labltk primitives
# under another name.
check_link_time_library() {
    local dir=$top/build/win-ocaml/link-check
    rm -rf "$dir"
    mkdir -p "$dir/link"
    cp "$win_ocaml/labltk/dlllabltk.dll" "$dir/dllcamltkprobe.dll"
    tests/windows-ocaml/link-time-so.sh "$dir/dllcamltkprobe.dll" "$dir/link/dllcamltkprobe.so"
    printf '%s\n' 'external init : unit -> unit = "camltk_init"' \
        'let () = init (); print_endline "camltk_init called"' >"$dir/probe.ml"
    if (cd "$dir" && ocamlc -dllib -lcamltkprobe probe.ml -o refused.byte) >/dev/null 2>&1; then
        echo "ocamlc linked without the link-time library"
        return 1
    fi
    (cd "$dir" && ocamlc -I link -dllib -lcamltkprobe probe.ml -o probe.byte) || return 1
    env DISPLAY="$wine_display" WINEPATH="$(wine_path "$win_tcltk/install/bin");$(wine_path "$win_ocaml/install/bin")" \
        CAML_LD_LIBRARY_PATH="$(wine_path "$dir")" wine "$win_ocaml/install/bin/ocamlrun.exe" "$dir/probe.byte" \
        >"$dir/run.log" 2>&1 || { cat "$dir/run.log"; return 1; }
    [ "$(tr -d '\r' <"$dir/run.log")" = "camltk_init called" ] || { cat "$dir/run.log"; return 1; }
}

# The Windows build, as CMakePresets.json's preset mingw makes it (in
# build/win; the caches above give it Tcl/Tk).
build_windows() {
    cmake --preset mingw >/dev/null
    cmake --build --preset mingw >/dev/null
}

# Private Xvfb servers for Wine take the first free display number from
# KANV_WINE_XVFB_FIRST on (default 200).
wine_xvfb_first=${KANV_WINE_XVFB_FIRST:-200}
wine_xvfb_pid=
wine_display=
stop_wine() {
    wineserver -k 2>/dev/null || true
    [ -n "$wine_xvfb_pid" ] && kill "$wine_xvfb_pid" 2>/dev/null || true
    wine_xvfb_pid=
}

# A private Xvfb for Wine, and one wineserver for the whole run: for a job
# of ./run, stopped when it ends; with FOLDER, for CTest's Wine fixture
# (tests/windows/CMakeLists.txt), both left running apart from the set-up's
# own process (CTest waits for its output to close), the display and the
# server's process written in FOLDER for the tests (with_wine) and the
# clean-up (wine_fixture_stop).
start_wine() { # [FOLDER]
    local folder=${1:-} n
    for n in $(seq "$wine_xvfb_first" $((wine_xvfb_first + 99))); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        setsid Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
        wine_xvfb_pid=$!
        for _ in $(seq 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$wine_xvfb_pid" 2>/dev/null || break
            sleep 0.05
        done
        if [ -e "/tmp/.X11-unix/X$n" ]; then
            wine_display=":$n"
            if [ -z "$folder" ]; then
                trap 'stop_wine; stop_xvfb' EXIT
            else
                mkdir -p "$folder"
                echo "$wine_xvfb_pid" >"$folder/xvfb.pid"
                echo "$wine_display" >"$folder/display"
            fi
            if ! DISPLAY=$wine_display wineserver -p </dev/null >/dev/null 2>&1; then
                echo "could not start wineserver for $WINEPREFIX (is another one running for it?)" >&2
                exit 1
            fi
            return 0
        fi
        kill "$wine_xvfb_pid" 2>/dev/null || true
        wine_xvfb_pid=
    done
    echo "could not start Xvfb for Wine" >&2
    exit 1
}

wine_fixture_stop() { # FOLDER
    [ -s "$1/xvfb.pid" ] && wine_xvfb_pid=$(cat "$1/xvfb.pid")
    stop_wine
    rm -f "$1/xvfb.pid" "$1/display"
}

# Runs FUNCTION with the display of the Wine fixture's FOLDER.
with_wine() { # FOLDER FUNCTION ARGS...
    wine_display=$(cat "$1/display")
    "${@:2}"
}

wish_exe() { echo "$win_tcltk/install/bin/wish86.exe"; }

# What the Windows suites need before CMake builds them: Tcl/Tk and OCaml's
# runtime for Windows, the Wine prefix, our labltk primitives for Windows
# and the labltk programs (for Linux too).
setup_windows() {
    ensure_packages scripts/windows-packages.txt
    ensure_windows_tcltk
    ensure_windows_ocaml
    ensure_wine_prefix
    build_windows_labltk
    build_labltk_checks
}

# The Windows suites, each a CTest test of the Windows build
# (tests/windows/CMakeLists.txt), run there under Wine.
windows_imports() {
    tclsh8.6 tests/windows/imports.tcl x86_64-w64-mingw32-objdump \
        build/win/kanv.dll build/win/kanvtest.dll include/kanv.h
}

# The suite's widgets come from the test host's copy of the library,
# whose seams it drives; the product DLL is checked as a user gets it.
windows_suite() {
    env -C build/win DISPLAY="$wine_display" \
        wine "$(wish_exe)" "$top/tests/tcl/run_suite.tcl" kanvtest.dll
}

windows_package_suite() {
    env -C build/win DISPLAY="$wine_display" \
        wine "$(wish_exe)" "$top/tests/package/package_suite.tcl" tcl
}

# A labltk program compiled here, run by our OCaml runtime for Windows
# over our labltk primitives and Windows Tk; the DLLs are found through
# WINEPATH (Tcl/Tk, the runtime) and CAML_LD_LIBRARY_PATH (the stubs).
windows_labltk_features() {
    env DISPLAY="$wine_display" \
        WINEPATH="$(wine_path "$win_tcltk/install/bin");$(wine_path "$win_ocaml/install/bin")" \
        CAML_LD_LIBRARY_PATH="$(wine_path "$win_ocaml/labltk")" \
        tests/windows-ocaml/transcript.sh tests/windows-ocaml/labltk_features.expected win32 \
        wine "$win_ocaml/install/bin/ocamlrun.exe" build/labltk-programs/labltk_features.byte
}

# examples/draw_and_dump.c, built by the Windows build against the public
# header and kanv.dll's import library (C99, every warning an error), run
# under Wine on an EPS path with non-ASCII characters.
windows_c_program_check() {
    local scratch eps
    scratch=$top/build/win/c-program
    rm -rf "$scratch"
    mkdir -p "$scratch"
    cp build/win/kanv_draw_and_dump.exe build/win/kanv.dll "$win_tcltk"/install/bin/*.dll "$scratch/"
    eps="$scratch/dump-été-π.eps"
    # winepath is a Wine program too: the first one to run starts Wine's
    # desktop, which needs the display.
    (cd "$scratch" && export DISPLAY="$wine_display" &&
        TCL_LIBRARY="$(winepath -w "$win_tcltk/install/lib/tcl8.6")" \
        TK_LIBRARY="$(winepath -w "$win_tcltk/install/lib/tk8.6")" \
        wine kanv_draw_and_dump.exe "$(winepath -w "$eps")")
    local status=0
    head -c 23 "$eps" | grep -qx '%!PS-Adobe-2.0 EPSF-1.2' || status=1
    rm -rf "$scratch"
    return $status
}

# Runs bytecode with our OCaml runtime for Windows under Wine: Tcl/Tk and
# the runtime through WINEPATH, the stub DLLs (the package's and the tests'
# in build/win/ocaml, our labltk primitives) through CAML_LD_LIBRARY_PATH,
# in the Windows form of their paths.
wine_ocaml() { # bytecode args...
    env DISPLAY="$wine_display" \
        WINEPATH="$(wine_path "$win_tcltk/install/bin");$(wine_path "$win_ocaml/install/bin")" \
        CAML_LD_LIBRARY_PATH="$(wine_path "$top/build/win/ocaml");$(wine_path "$win_ocaml/labltk")" \
        wine "$win_ocaml/install/bin/ocamlrun.exe" "$@"
}

# The OCaml frame benchmark under Wine ends normally and prints its figure
# (its value is for ./run bench-windows; no time is asserted).
windows_bench_check() {
    local output
    output=$(wine_ocaml build/win/ocaml/kanv_bench_wgl_frames.byte 2>&1 | tr -d '\r') || { echo "$output"; return 1; }
    echo "$output"
    echo "$output" | grep -qE '^windows_ocaml_frame_ratio: [0-9]+\.[0-9]+$'
}

# The OCaml demo's bytecode (the Linux build's) under Wine, headless: it
# must end normally, print its EPS file's and screenshot's paths, and write
# an EPS file with CR LF line ends whose text is the Linux demo's in form
# (header, bounding box, as many lines and preview and sample lines, the
# scene in the preview) and a PNG of the window, as wide as the Linux one,
# whose GL part is one colour (under Wine a GL child's image never reaches
# the screen) and whose Tk part (the buttons) is drawn.  The height of the
# window differs: Tk's fonts on Windows make the buttons' row lower.
windows_demo_check() {
    local scratch status=0
    scratch=$(mktemp -d)
    (cd "$scratch" && DISPLAY=$wine_display "$top/build/kanv_demo_ocaml.byte" --screenshot linux.png --eps linux.eps >linux.log 2>&1 &&
        wine_ocaml "$top/build/kanv_demo_ocaml.byte" --screenshot windows.png --eps windows.eps >windows.log 2>&1) ||
        status=$?
    if [ "$status" -ne 0 ]; then
        cat "$scratch"/*.log
        rm -rf "$scratch"
        return "$status"
    fi
    (
        set -e
        cd "$scratch"
        tr -d '\r' <windows.log >windows.txt
        printf 'eps: windows.eps\nscreenshot: windows.png\n' | cmp - windows.txt
        # Every line of the EPS file ends in CR LF.
        [ "$(grep -c $'\r$' windows.eps)" -eq "$(wc -l <windows.eps)" ]
        tr -d '\r' <windows.eps >windows-lf.eps
        head -n 1 windows-lf.eps | grep -q '^%!PS-Adobe-[0-9.]* EPSF'
        [ "$(grep -m1 '^%%BoundingBox' windows-lf.eps)" = "$(grep -m1 '^%%BoundingBox' linux.eps)" ]
        [ "$(wc -l <windows-lf.eps)" -eq "$(wc -l <linux.eps)" ]
        [ "$(grep -c '^%[0-9a-f]*$' windows-lf.eps)" -eq "$(grep -c '^%[0-9a-f]*$' linux.eps)" ]
        grep -q '^%[0-9a-f]*[1-9a-f][0-9a-f]*$' windows-lf.eps
        grep -m1 '^%%BoundingBox' windows-lf.eps
        local gl_height width
        gl_height=$(grep -m1 '^%%BoundingBox' windows-lf.eps | awk '{ print $5 }')
        width=$(pngtopnm linux.png | pnmfile | awk '{ print $4 }')
        pngtopnm windows.png | pnmfile
        [ "$(pngtopnm windows.png | pnmfile | awk '{ print $4 }')" = "$width" ]
        [ "$(pngtopnm windows.png | pamcut -top 0 -height "$gl_height" | ppmhist -noheader | wc -l)" -eq 1 ]
        [ "$(pngtopnm windows.png | pamcut -top "$gl_height" | ppmhist -noheader | wc -l)" -gt 2 ]
    ) || status=1
    rm -rf "$scratch"
    return "$status"
}

# The OCaml stub library for Windows, and the OCaml test programs and demo:
# the Linux build's bytecode, run by our runtime under Wine over the Windows
# DLLs (CTest tests of tests/windows-ocaml/CMakeLists.txt).
windows_dll_exports() {
    tests/windows-ocaml/dll-exports.sh build/win/ocaml/dllkanv.dll ocaml/lib/dllkanv.map \
        kernel32.dll msvcrt.dll user32.dll gdi32.dll opengl32.dll libcamlrun_shared.dll
}

windows_ocaml_test() { # NAME: build/kanv_ml_test_NAME.byte under Wine
    wine_ocaml "build/kanv_ml_test_$1.byte"
}

# Run as a program, the arguments name a function of this file and give its
# own; it runs as ./run runs it, errexit off inside it.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    cd "$top"
    "$@" || exit $?
fi
