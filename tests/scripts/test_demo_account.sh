#!/usr/bin/env bash
# The demo (scripts/run) as a user starts it in a session of their own, with their own monitor for a
# real mouse already running: the demo runs under its account (the demo folder), reads the commands
# piped into it, and leaves the user's HOME, settings and runtime folder exactly as they were.
#   test_demo_account.sh <source folder> <build folder>
set -euo pipefail
src="$1"
build="$2"

t="$(mktemp -d)"
# shellcheck source-path=SCRIPTDIR source=demo_session.sh
source "$(dirname "$0")/demo_session.sh"
demo_pid=""
user_monitor=""
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -z "$demo_pid" ] || kill "$demo_pid" 2>/dev/null || true
    [ -z "$user_monitor" ] || kill "$user_monitor" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$t"
}
trap cleanup EXIT

# The user's session: HOME, settings, documents and runtime folder of their own, no display.
enter_user_session

# The user's own monitor for the real mouse (hidraw), started as the README says.
QT_QPA_PLATFORM=offscreen "$build/bin/kvmon" >"$t/user-monitor.log" 2>&1 &
user_monitor=$!
wait_until 200 test -S "$XDG_RUNTIME_DIR/kvmouse/TKVMONMAIN.sock" || fail "the user's monitor did not start"
wait_until 100 test -f "$HOME/Documents/Profile/MacroDB/MacroSet.MSDB" || true
sleep 1
snapshot() {
    (cd "$1" && find . -printf '%p %y %s %T@\n' | sort)
}
home_before="$(snapshot "$HOME")"
runtime_before="$(snapshot "$XDG_RUNTIME_DIR")"

# The demo, its commands piped in through a FIFO.
demo_home="$t/demo-home"
mkfifo "$t/commands"
KV_BUILD_DIR="$build" KV_DEMO_HOME="$demo_home" "$src/scripts/run" --no-setup \
    <"$t/commands" >"$t/demo.log" 2>&1 &
demo_pid=$!
exec 3>"$t/commands"
wait_until 600 grep -q "The monitor has found the emulated mouse" "$t/demo.log" ||
    fail "the demo's monitor did not find the emulated mouse"

# A profile switch on the mouse reaches the demo's monitor, which keeps it in the demo's settings.
echo "profile 2" >&3
profile_id() {
    local file
    file="$(find "$demo_home/.config/kvmouse/registry" -name profileid.dword 2>/dev/null | head -n1)"
    [ -n "$file" ] && [ "$(od -An -tx1 "$file" | tr -d ' \n')" = "$1" ]
}
wait_until 200 profile_id 02000000 || fail "profile 2 did not reach the demo's settings"
# The mouse goes away while the monitor reads, and comes back.
printf 'unplug\nplug\n' >&3
wait_until 100 grep -q "kvmouse> plug" "$t/demo.log" || fail "the piped commands were not all read"
sleep 1
exec 3>&-
wait_until 50 grep -q "End of the commands" "$t/demo.log" || fail "the end of the piped commands was not seen"
sleep 0.5
kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended with its input"

# Ctrl-C (a TERM here: background jobs of a script ignore SIGINT) ends the demo and everything it ran.
kill -TERM "$demo_pid"
wait_until 100 sh -c "! kill -0 $demo_pid 2>/dev/null" || fail "the demo did not end"
wait "$demo_pid" 2>/dev/null || true
demo_pid=""
expect_no_account_left ""

# The user's side is untouched, and their monitor still runs.
kill -0 "$user_monitor" 2>/dev/null || fail "the user's monitor ended"
[ "$(snapshot "$HOME")" = "$home_before" ] || {
    diff <(echo "$home_before") <(snapshot "$HOME") || true
    fail "the demo changed the user's HOME"
}
[ "$(snapshot "$XDG_RUNTIME_DIR")" = "$runtime_before" ] || {
    diff <(echo "$runtime_before") <(snapshot "$XDG_RUNTIME_DIR") || true
    fail "the demo changed the user's runtime folder"
}

# The demo's account keeps its settings for the next run.
profile_id 02000000 || fail "the demo's settings were not kept"
[ -f "$demo_home/Documents/Profile/MacroDB/MacroSet.MSDB" ] || fail "the demo's macro database is missing"

# Only what a user needs is printed: no debug strings of the programs.
if grep -n "ERROR_DEVICE_NOT_CONNECTED" "$t/demo.log"; then
    fail "debug text on the terminal"
fi
echo "passed"
