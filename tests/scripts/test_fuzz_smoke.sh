#!/usr/bin/env bash
# CI's fuzz smoke run (.ci/fuzz_smoke) on fuzz build folders of its own, with stand-ins for the fuzz
# programs that record how they were run: a folder without a fuzz program (none at all, or only a
# sub-folder and a file that is not a program) fails and says so; each program runs once for the set
# time on its corpus, with the seeds of tests/fuzz/corpus/<name>/ when there are any; a program that
# fails fails the run, which shows its log.
#   test_fuzz_smoke.sh <source folder>
set -euo pipefail
src="$1"
smoke="$src/.ci/fuzz_smoke"

t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
fail() {
    echo "FAILED: $*"
    echo "---- fuzz_smoke output"
    cat "$t/out" 2>/dev/null || true
    exit 1
}
export KV_FUZZ_SECONDS=1

# A stand-in fuzz program: writes its arguments, one per line, to $t/<name>.args, says what libFuzzer
# says at its end, and ends with `code`.
standIn() {
    local path="$1" code="$2"
    cat >"$path" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$@" >"$t/\$(basename "\$0").args"
echo "INFO: a line before the end"
echo "Done 42 runs in 1 second(s)"
exit $code
EOF
    chmod +x "$path"
}

# Runs the smoke run on `folder`; its exit status.
run() {
    local status=0
    "$smoke" "$1" >"$t/out" 2>&1 || status=$?
    echo "$status"
}

# Nothing to run: no fuzz folder at all, an empty one, one with only a folder and a file that is not
# a program.
mkdir -p "$t/empty/fuzz" "$t/no-program/fuzz/CMakeFiles"
printf 'not a program\n' >"$t/no-program/fuzz/notes.txt"
for folder in "$t/missing" "$t/empty" "$t/no-program"; do
    [ "$(run "$folder")" != 0 ] || fail "a fuzz build without fuzz programs passes: $folder"
    grep -q "No fuzz program in $folder/fuzz/" "$t/out" || fail "no clear word about the missing programs"
done

# Two programs, one of them with seeds in the source tree, beside a folder and a file that are not run.
good="$t/good"
mkdir -p "$good/fuzz/CMakeFiles"
printf 'not a program\n' >"$good/fuzz/notes.txt"
standIn "$good/fuzz/fuzz_ini_file" 0
standIn "$good/fuzz/fuzz_without_seeds" 0
[ -d "$src/tests/fuzz/corpus/fuzz_ini_file" ] || fail "the seeds this check relies on are gone"
[ "$(run "$good")" = 0 ] || fail "two fuzz programs that pass fail the run"
expected_ini="-max_total_time=1
-rss_limit_mb=2048
-timeout=10
-artifact_prefix=$good/fuzz_ini_file-
$good/corpus/fuzz_ini_file
$src/tests/fuzz/corpus/fuzz_ini_file"
[ "$(cat "$t/fuzz_ini_file.args")" = "$expected_ini" ] ||
    fail "the seeded program was run as: $(cat "$t/fuzz_ini_file.args")"
[ "$(tail -1 "$t/fuzz_without_seeds.args")" = "$good/corpus/fuzz_without_seeds" ] ||
    fail "the program without seeds was run as: $(cat "$t/fuzz_without_seeds.args")"
[ -d "$good/corpus/fuzz_ini_file" ] && [ -d "$good/corpus/fuzz_without_seeds" ] ||
    fail "no corpus folder was made"
grep -qxF -- "-- fuzz_ini_file, seeded, 1 s: Done 42 runs in 1 second(s)" "$t/out" ||
    fail "the seeded program's run is not told"
grep -qxF -- "-- fuzz_without_seeds, 1 s: Done 42 runs in 1 second(s)" "$t/out" ||
    fail "the other program's run is not told"
[ ! -e "$t/notes.txt.args" ] && [ ! -e "$t/CMakeFiles.args" ] || fail "something that is no program was run"

# One of two programs fails: the run fails and shows that program's log.
bad="$t/bad"
mkdir -p "$bad/fuzz"
standIn "$bad/fuzz/fuzz_fine" 0
standIn "$bad/fuzz/fuzz_crashes" 1
[ "$(run "$bad")" != 0 ] || fail "a fuzz program that fails passes the run"
grep -qxF -- "-- fuzz_crashes failed:" "$t/out" || fail "the failed program is not named"
grep -qxF "INFO: a line before the end" "$t/out" || fail "the failed program's log is not shown"
echo "passed"
