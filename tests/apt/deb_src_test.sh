#!/usr/bin/env bash
# The Windows build's source set-up, without network and without the
# machine's apt configuration: scripts/deb-src-list against apt layouts made
# here (one-line and deb822 files, disabled files, deb-src entries of their
# own, "Enabled: no"), apt's own reading of what it writes, and
# scripts/fetch-debian-sources against a small file: repository, through a
# machine configuration (APT_CONFIG) that lives in a scratch folder.
# Prints "FAILED: case" for each failure and "N passed, N failed" last.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0

check() { # name expected actual
    if [ "$2" == "$3" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $1"
        diff <(echo "$2") <(echo "$3") | sed 's/^/    /'
    fi
}

# --- the derivation: one folder per layout, its files and the expected text --
# layout NAME: the files are written by the caller under $scratch/NAME/etc
# (sources.list and sources.list.d/).
derive() { "$top/scripts/deb-src-list" "$scratch/$1/etc/sources.list" "$scratch/$1/etc/sources.list.d" 2>&1; }
layout() { mkdir -p "$scratch/$1/etc/sources.list.d"; }

# One-line entries: comments, a commented-out entry, options in both
# bracket spellings, options that concern binary indexes only, a deb-src
# entry of its own, a cdrom entry, flat repositories.
layout oneline
cat >"$scratch/oneline/etc/sources.list" <<'EOF'
# the main archive
deb file:/srv/archive/debian bookworm main contrib   # trailing comment
# deb file:/srv/disabled/debian bookworm main
deb-src file:/srv/unrelated/debian bookworm main
  deb [arch=amd64,i386 signed-by=/usr/share/keyrings/a.gpg] file:/srv/mirror/debian bookworm-updates main
deb [ trusted=yes lang=en ] file:/srv/proxy-3142/debian bookworm-security non-free-firmware
deb cdrom:[Debian 12]/ bookworm main
deb [signed-by=/k1.gpg,/k2.gpg check-valid-until=no] file:/srv/flat ./
EOF
check "one-line entries" "Types: deb-src
URIs: file:/srv/archive/debian
Suites: bookworm
Components: main contrib

Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/a.gpg

Types: deb-src
URIs: file:/srv/proxy-3142/debian
Suites: bookworm-security
Components: non-free-firmware
Trusted: yes

Types: deb-src
URIs: file:/srv/flat
Suites: ./
Signed-By: /k1.gpg /k2.gpg
Check-Valid-Until: no" "$(derive oneline)"

# deb822 files: two stanzas with comments among their fields, a stanza of
# both types, one switched off, a deb-src stanza of its own, an inline key
# (continuation lines kept as they are), field names in any case; files
# apt does not read (disabled, saved, a name with a space) are ignored, and
# the parts are read in name order after sources.list.
layout deb822
: >"$scratch/deb822/etc/sources.list"
parts=$scratch/deb822/etc/sources.list.d
cat >"$parts/b-debian.sources" <<'EOF'
Types: deb
# a snapshot of the archive
URIs: file:/srv/archive/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

# the security archive
Types: deb deb-src
URIs: file:/srv/security/debian-security
Suites: bookworm-security
Components: main
Architectures: amd64

Types: deb
URIs: file:/srv/off/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb-src
URIs: file:/srv/unrelated/debian
Suites: bookworm
Components: main
EOF
cat >"$parts/a-inline.sources" <<'EOF'
types: deb
uris: file:/srv/vendor/apt
suites: stable
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGQ=
 -----END PGP PUBLIC KEY BLOCK-----
EOF
echo "deb file:/srv/disabled/debian bookworm main" >"$parts/cloud.list.disabled-by-farm"
printf 'Types: deb\nURIs: file:/srv/saved/debian\nSuites: bookworm\nComponents: main\n' >"$parts/old.sources.save"
echo "deb file:/srv/spaced/debian bookworm main" >"$parts/bad name.list"
echo "deb file:/srv/list/debian bookworm main" >"$parts/c-extra.list"
check "deb822 entries, disabled files and stanzas" "Types: deb-src
uris: file:/srv/vendor/apt
suites: stable
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGQ=
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb-src
URIs: file:/srv/archive/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: file:/srv/security/debian-security
Suites: bookworm-security
Components: main

Types: deb-src
URIs: file:/srv/list/debian
Suites: bookworm
Components: main" "$(derive deb822)"

# Nothing to derive from: deb-src entries only, disabled entries only, or
# no files at all.
layout nothing
echo "deb-src file:/srv/unrelated/debian bookworm main" >"$scratch/nothing/etc/sources.list"
printf 'Types: deb\nURIs: file:/srv/off/debian\nSuites: bookworm\nComponents: main\nEnabled: No\n' \
    >"$scratch/nothing/etc/sources.list.d/off.sources"
check "only deb-src and disabled entries" "" "$(derive nothing)"
check "no source files" "" "$("$top/scripts/deb-src-list" "$scratch/none/sources.list" "$scratch/none/parts" 2>&1)"

# apt itself reads the derived files as source indexes of the same
# repositories (apt-get indextargets lists what an update would fetch; it
# needs no network).
apt_targets() { # folder holding derived.sources
    mkdir -p "$1/lists/partial" "$1/cache"
    apt-get -o "Dir::Etc::SourceList=$1/none.list" -o "Dir::Etc::SourceParts=$1" -o "Dir::State::Lists=$1/lists" \
        -o "Dir::Cache=$1/cache" indextargets --no-release-info --format '$(TARGET_OF) $(SITE) $(RELEASE) $(COMPONENT)' 2>&1 |
        LC_ALL=C sort
}
mkdir -p "$scratch/apt-reads"
derive oneline >"$scratch/apt-reads/derived.sources"
# (A flat repository has no component: apt leaves the field unexpanded.)
check "apt reads the derived one-line entries" "deb-src file:/srv/archive/debian bookworm contrib
deb-src file:/srv/archive/debian bookworm main
"'deb-src file:/srv/flat ./ $(COMPONENT)'"
deb-src file:/srv/mirror/debian bookworm-updates main
deb-src file:/srv/proxy-3142/debian bookworm-security non-free-firmware" "$(apt_targets "$scratch/apt-reads")"
rm -rf "$scratch/apt-reads"
mkdir -p "$scratch/apt-reads"
derive deb822 >"$scratch/apt-reads/derived.sources"
check "apt reads the derived deb822 entries" "deb-src file:/srv/archive/debian bookworm main
deb-src file:/srv/archive/debian bookworm-updates main
deb-src file:/srv/list/debian bookworm main
deb-src file:/srv/security/debian-security bookworm-security main
deb-src file:/srv/vendor/apt stable main" "$(apt_targets "$scratch/apt-reads")"

# --- fetching: a flat file: repository holding one source package ------------
repo=$scratch/repo
mkdir -p "$repo/kanvprobe-1.0"
echo probe >"$repo/kanvprobe-1.0/README"
tar czf "$repo/kanvprobe_1.0-1.tar.gz" -C "$repo" kanvprobe-1.0
{
    printf 'Format: 1.0\nSource: kanvprobe\nBinary: kanvprobe\nArchitecture: all\nVersion: 1.0-1\n'
    printf 'Maintainer: Kanv <kanv@example.invalid>\nFiles:\n'
    printf ' %s %s kanvprobe_1.0-1.tar.gz\n' "$(md5sum <"$repo/kanvprobe_1.0-1.tar.gz" | cut -d' ' -f1)" \
        "$(stat -c %s "$repo/kanvprobe_1.0-1.tar.gz")"
} >"$repo/kanvprobe_1.0-1.dsc"
{
    printf 'Package: kanvprobe\nBinary: kanvprobe\nVersion: 1.0-1\nMaintainer: Kanv <kanv@example.invalid>\n'
    printf 'Architecture: all\nFormat: 1.0\nDirectory: .\nFiles:\n'
    for f in kanvprobe_1.0-1.dsc kanvprobe_1.0-1.tar.gz; do
        printf ' %s %s %s\n' "$(md5sum <"$repo/$f" | cut -d' ' -f1)" "$(stat -c %s "$repo/$f")" "$f"
    done
    printf 'Checksums-Sha256:\n'
    for f in kanvprobe_1.0-1.dsc kanvprobe_1.0-1.tar.gz; do
        printf ' %s %s %s\n' "$(sha256sum <"$repo/$f" | cut -d' ' -f1)" "$(stat -c %s "$repo/$f")" "$f"
    done
} >"$repo/Sources"

# machine NAME LINE...: a machine apt configuration whose sources.list holds
# the lines, with lists and cache of its own; prints its APT_CONFIG file.
machine() {
    local dir=$scratch/$1
    shift
    mkdir -p "$dir/etc/sources.list.d" "$dir/lists/partial" "$dir/cache/archives/partial"
    printf '%s\n' "$@" >"$dir/etc/sources.list"
    printf 'Dir::Etc::SourceList "%s";\nDir::Etc::SourceParts "%s";\nDir::State::Lists "%s";\nDir::Cache "%s";\n' \
        "$dir/etc/sources.list" "$dir/etc/sources.list.d" "$dir/lists" "$dir/cache" >"$dir/apt.conf"
    echo "$dir/apt.conf"
}
fetch() { # apt.conf package=version
    local dir
    dir=$(dirname "$1")
    APT_CONFIG=$1 "$top/scripts/fetch-debian-sources" "$dir/dest" "$dir/own" "$2" 2>&1
    echo "status $?"
}
etc_state() { (cd "$(dirname "$1")/etc" && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }

# A machine with a deb entry only: the source comes through our own
# configuration, and the machine's configuration is as it was.
conf=$(machine derived "deb [trusted=yes] file:$repo ./")
before=$(etc_state "$conf")
out=$(fetch "$conf" kanvprobe=1.0)
check "derived entries fetch the package" "fetching kanvprobe=1.0-1 through $scratch/derived/own/sources.list.d/derived.sources
status 0" "$(echo "$out" | grep -v '^updating')"
check "the package's files are fetched" "kanvprobe_1.0-1.dsc
kanvprobe_1.0-1.tar.gz" "$(ls "$scratch/derived/dest")"
check "the machine's configuration is untouched" "$before" "$(etc_state "$conf")"
# A second run finds what the first one fetched the indexes for, without an update.
out=$(fetch "$conf" kanvprobe=1.0)
check "a second run needs no update" "fetching kanvprobe=1.0-1 through $scratch/derived/own/sources.list.d/derived.sources
status 0" "$out"

# A machine whose own deb-src entry lists the package: nothing of ours is made.
conf=$(machine own "deb-src [trusted=yes] file:$repo ./")
APT_CONFIG=$conf apt-get update >/dev/null 2>&1
out=$(fetch "$conf" kanvprobe=1.0)
check "the machine's deb-src entries are used as they are" "fetching kanvprobe=1.0-1 through the machine's deb-src entries
status 0" "$out"
check "no configuration of our own is made for them" "" "$(ls "$scratch/own/own")"

# Neither works: a version nobody lists, and a machine with no deb entry.
conf=$(machine version "deb [trusted=yes] file:$repo ./")
out=$(fetch "$conf" kanvprobe=2.0)
check "a version not listed: a message and a failure" "cannot fetch the Debian sources of kanvprobe=2.0:
  the machine's apt lists no deb-src entry that has them, and the deb-src entries derived from
status 1" "$(echo "$out" | grep -E '^(cannot|  the machine|status)')"
conf=$(machine empty "# deb file:/srv/disabled/debian bookworm main")
out=$(fetch "$conf" kanvprobe=1.0)
check "no deb entry at all: a message and a failure" "cannot fetch the Debian sources of kanvprobe=1.0: the machine's apt lists no deb-src entry that has them, and it has no enabled deb entry to derive deb-src entries from
status 1" "$out"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
