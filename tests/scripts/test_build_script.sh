#!/usr/bin/env bash
# scripts/build on the folders a user or packager brings: a folder configured before for another
# generator (Unix Makefiles) is built with that generator, as the demo's set-up builds it; a new folder
# for a build without tests is made for Ninja and needs neither GoogleTest nor Qt's Test module.
# Each folder is only configured and given a target that compiles nothing (rebuild_cache).
#   test_build_script.sh <source folder>
set -euo pipefail
src="$1"

t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
fail() {
    echo "FAILED: $*"
    echo "---- scripts/build output"
    cat "$t/out" 2>/dev/null || true
    exit 1
}
unset CMAKE_GENERATOR

# A folder the user configured for make, then the build as scripts/run runs it.
cmake -S "$src" -B "$t/make" -G "Unix Makefiles" -DKV_BUILD_TESTS=OFF >"$t/out" 2>&1 ||
    fail "the folder could not be configured for make"
"$src/scripts/build" "$t/make" --log-level=WARNING -- rebuild_cache >"$t/out" 2>&1 ||
    fail "a folder configured for Unix Makefiles is refused"
[ -f "$t/make/Makefile" ] && [ ! -e "$t/make/build.ninja" ] || fail "the folder's generator was changed"

# A packager's build: no tests, on a machine without GoogleTest and Qt's Test module.
"$src/scripts/build" "$t/packager" -DKV_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON -- rebuild_cache >"$t/out" 2>&1 ||
    fail "a build without tests needs GoogleTest or Qt's Test module"
[ -f "$t/packager/build.ninja" ] || fail "a new folder was not made for Ninja"
echo "passed"
