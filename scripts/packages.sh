#!/usr/bin/env bash
# scripts/packages.sh -- the Debian packages a job needs, installed when they
# are missing (sourced by ./run; "scripts/packages.sh ensure_packages LIST..."
# on its own).
top=${top:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# The package lists: scripts/debian-packages.txt is what building, installing
# and running need, scripts/debian-test-packages.txt what the tests, demos,
# benchmarks and the fuzzer need besides.
packages() { cat "$@" | grep -v '^#' | grep -v '^$'; }

ensure_packages() { # [package list file...]; default: building and running
    local missing=() lists=("$@")
    [ ${#lists[@]} -eq 0 ] && lists=(scripts/debian-packages.txt)
    for p in $(packages "${lists[@]}"); do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages; run as root:"
        echo "  apt-get update && apt-get install -y ${missing[*]}"
        exit 1
    fi
    echo "installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Run as a program, the arguments name a function of this file and give its
# own; it runs as ./run runs it, errexit off inside it.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    cd "$top"
    "$@" || exit $?
fi
