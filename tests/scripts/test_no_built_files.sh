#!/usr/bin/env bash
# CI's check that no tracked file is a built object (.ci/check_no_built_files): in a repository whose
# tracked files include a program, an object file, a shared library and static libraries, it fails
# and names each of them and nothing else; it passes on sources, scripts and binary data; and it passes
# on this checkout.
#   test_no_built_files.sh <source folder>
set -euo pipefail
src="$1"
check="$src/.ci/check_no_built_files"

t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
fail() {
    echo "FAILED: $*"
    echo "---- check output"
    cat "$t/out" 2>/dev/null || true
    exit 1
}

repo="$t/repo"
mkdir -p "$repo/src" "$repo/data" "$repo/tools"
git -C "$repo" init -q
cd "$repo"

# What belongs in a repository: sources, a script with the executable bit, binary data, a source whose
# name looks like a build output.
printf 'int twice(int v) { return 2 * v; }\n' >src/twice.c
printf 'int main(void) { return 0; }\n' >src/main.c
printf '#!/bin/sh\necho hello\n' >tools/hello
chmod +x tools/hello
head -c 4096 /dev/urandom >data/noise.bin
printf '\x00\x01\x02\x03\x7fEL\x00' >data/almost.bin
printf 'text that mentions !<arch> and \x7fELF inside\n' >data/mentions.txt
printf 'not an object\n' >src/looks-built.o
git add .
git -c user.name=t -c user.email=t@t -c commit.gpgsign=false commit -qm sources

"$check" "$repo" >"$t/out" 2>&1 || fail "a repository of sources and data is refused"

# Built files under telling and untelling names, one of them since deleted from the working tree but
# still tracked.
cc -c -fPIC src/twice.c -o twice.o
cc src/main.c -o "a program"
cc -shared twice.o -o libtwice.so
ar rcs libtwice.a twice.o
ar rcsT libthin.a twice.o
cp "a program" data/image.dat
git add -- twice.o "a program" libtwice.so libtwice.a libthin.a data/image.dat
rm data/image.dat

status=0
"$check" "$repo" >"$t/out" 2>&1 || status=$?
[ "$status" = 1 ] || fail "the check ended with $status, not 1, on tracked built files"
for expected in "twice.o: ELF object file" "a program: ELF program or shared library" \
    "libtwice.so: ELF program or shared library" "libtwice.a: archive (static library)" \
    "libthin.a: thin archive (static library)" "data/image.dat: ELF program or shared library"; do
    grep -qxF "  $expected" "$t/out" || fail "not named: $expected"
done
for innocent in src/ tools/ data/noise.bin data/almost.bin data/mentions.txt; do
    ! grep -qF "  $innocent" "$t/out" || fail "named although not built: $innocent"
done

# This checkout, when it is one (a source archive has no git data to check).
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    "$check" "$src" >"$t/out" 2>&1 || fail "this checkout tracks built files"
fi
echo "passed"
