#!/usr/bin/env bash
# dll-exports.sh DLL VERSION_SCRIPT IMPORT...
#
# Checks that a Windows DLL exports exactly the global names of a Linux
# version script (dllkanv.dll against ocaml/lib/dllkanv.map), and imports from
# no DLL but the IMPORT names given (case aside).  One case each; prints
# "N passed, N failed" last.
set -uo pipefail
dll=$1 map=$2
shift 2
objdump=x86_64-w64-mingw32-objdump
passed=0 failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

sed -n '/global:/,/local:/p' "$map" | grep -oE '^ *[A-Za-z_][A-Za-z0-9_]*;' | tr -d ' ;' | sort >"$scratch/wanted"
"$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/ { print $NF }' |
    sort >"$scratch/exported"
if [ -s "$scratch/wanted" ] && cmp -s "$scratch/wanted" "$scratch/exported"; then
    passed=$((passed + 1))
    echo "ok $(basename "$dll") exports the $(wc -l <"$scratch/wanted") names of $(basename "$map") and nothing else"
else
    failed=$((failed + 1))
    echo "FAILED $(basename "$dll")'s exports differ from $(basename "$map") (< wanted, > exported):"
    diff "$scratch/wanted" "$scratch/exported" | head -n 20
fi

printf '%s\n' "$@" | tr 'A-Z' 'a-z' | sort >"$scratch/allowed"
"$objdump" -p "$dll" | awk '/DLL Name:/ { print $3 }' | tr 'A-Z' 'a-z' | sort >"$scratch/imported"
extra=$(comm -23 "$scratch/imported" "$scratch/allowed")
if [ -s "$scratch/imported" ] && [ -z "$extra" ]; then
    passed=$((passed + 1))
    echo "ok $(basename "$dll") imports only from: $(tr '\n' ' ' <"$scratch/imported")"
else
    failed=$((failed + 1))
    echo "FAILED $(basename "$dll") imports from: ${extra:-nothing}"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
