#!/usr/bin/env bash
# scripts/display.sh -- the X display a job runs on: DISPLAY when it is set,
# else a private Xvfb on a free display number, stopped when the job ends
# (ensure_display, sourced by ./run); and the display fixture of CTest
# ("scripts/display.sh fixture_start|fixture_stop FOLDER").
top=${top:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# Private servers take the first free display number from
# KANV_XVFB_FIRST on (default 90), so that runs side by side can keep apart.
xvfb_first=${KANV_XVFB_FIRST:-90}

xvfb_pid=
stop_xvfb() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }

ensure_display() {
    [ -n "${DISPLAY:-}" ] && return 0
    local n
    for n in $(seq "$xvfb_first" $((xvfb_first + 109))); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        trap stop_xvfb EXIT
        for _ in $(seq 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.05
        done
        if [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            return 0
        fi
        stop_xvfb
        xvfb_pid=
    done
    echo "could not start Xvfb" >&2
    exit 1
}

# CTest's display fixture (tests/CMakeLists.txt): its set-up writes the
# display the tests use to FOLDER/display: DISPLAY when it is set, else a
# private Xvfb's, started apart from the set-up's own process (CTest waits
# for the set-up's output to close) and stopped by the clean-up.
fixture_start() { # FOLDER
    local folder=$1 n
    mkdir -p "$folder"
    rm -f "$folder/display" "$folder/xvfb.pid"
    if [ -n "${DISPLAY:-}" ]; then
        echo "$DISPLAY" >"$folder/display"
        echo "the tests use DISPLAY=$DISPLAY"
        return 0
    fi
    for n in $(seq "$xvfb_first" $((xvfb_first + 109))); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        setsid Xvfb ":$n" -screen 0 2560x1600x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
        local pid=$!
        for _ in $(seq 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        if [ -e "/tmp/.X11-unix/X$n" ]; then
            echo "$pid" >"$folder/xvfb.pid"
            echo ":$n" >"$folder/display"
            echo "started Xvfb :$n for the tests"
            return 0
        fi
        kill "$pid" 2>/dev/null || true
    done
    echo "could not start Xvfb" >&2
    return 1
}

fixture_stop() { # FOLDER
    local folder=$1
    if [ -s "$folder/xvfb.pid" ]; then
        kill "$(cat "$folder/xvfb.pid")" 2>/dev/null || true
        echo "stopped Xvfb $(cat "$folder/display")"
    fi
    rm -f "$folder/display" "$folder/xvfb.pid"
}

# Run as a program, the arguments name a function of this file and give its
# own; it runs as ./run runs it, errexit off inside it.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    cd "$top"
    "$@" || exit $?
fi
