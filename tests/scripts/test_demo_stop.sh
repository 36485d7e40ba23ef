#!/usr/bin/env bash
# Ctrl-C on the demo (scripts/run) as a user meets it. On a desktop with a tray: kvcfg is closed and
# opened again from the monitor's tray icon (the monitor starts it in a session of its own); on the
# private Xvfb: kvcfg is started again with the demo's command "config", which the banner offers in
# place of a tray menu nobody can see. Ctrl-C (SIGINT to the demo's process group, as the terminal
# sends it) then ends every program of the demo's account, and no program complains that its display
# went away.
#   test_demo_stop.sh <source folder> <build folder> private|tray <tray host program>
set -euo pipefail
src="$1"
build="$2"
where="$3"
tray_host="$4"

t="$(mktemp -d)"
# shellcheck source-path=SCRIPTDIR source=demo_session.sh
source "$(dirname "$0")/demo_session.sh"
xvfb=""
tray=""
demo=""
demo_home=""
cleanup() {
    exec 3>&- 4>&- 2>/dev/null || true
    [ -z "$demo" ] || kill -TERM -- "-$demo" 2>/dev/null || true
    if [ -n "$demo_home" ]; then
        local pid
        for pid in $(account_pids); do
            kill -KILL "$pid" 2>/dev/null || true
        done
    fi
    [ -z "$tray" ] || kill "$tray" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$t"
}
trap cleanup EXIT

# The id of the demo's running program $1 (kvcfg, kvmon), empty when it does not run.
program_pid() {
    local pid
    for pid in $(account_pids); do
        if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$1" ]; then
            echo "$pid"
            return
        fi
    done
}

# The window socket of the demo's program with id $1, as its change time (empty when there is none):
# a program that opens its window makes the socket anew.
window_socket() {
    local runtime
    runtime="$(tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | sed -n 's/^XDG_RUNTIME_DIR=//p')"
    [ -n "$runtime" ] && stat -c %z "$runtime/kvmouse/TKVCFGMAIN.sock" 2>/dev/null
}

# A kvcfg other than the closed one runs and has opened its window.
new_config_window() {
    local pid socket
    pid="$(program_pid kvcfg)"
    [ -n "$pid" ] && [ "$pid" != "$closed" ] || return 1
    socket="$(window_socket "$pid")"
    [ -n "$socket" ] && [ "$socket" != "$closed_socket" ]
}

# Closes the demo's kvcfg once its window is open and waits until it is gone; its id and its window
# socket's change time are left in `closed` and `closed_socket`.
close_config() {
    closed="$(program_pid kvcfg)"
    [ -n "$closed" ] || fail "kvcfg does not run"
    wait_until 600 window_socket "$closed" >/dev/null || fail "kvcfg has no window"
    closed_socket="$(window_socket "$closed")"
    kill -TERM "$closed"
    wait_until 100 sh -c "! kill -0 $closed 2>/dev/null" || fail "kvcfg did not close"
}

# Starts the demo with its commands from the FIFO on fd 3, in a process group of its own (the
# terminal's foreground group), and waits until its monitor has found the emulated mouse.
start_demo() {
    demo_home="$t/$1"
    rm -f "$t/commands" "$t/demo.log"
    mkfifo "$t/commands"
    set -m
    KV_BUILD_DIR="$build" KV_DEMO_HOME="$demo_home" "$src/scripts/run" --no-setup \
        <"$t/commands" >"$t/demo.log" 2>&1 &
    demo=$!
    set +m
    exec 3>"$t/commands"
    wait_until 600 grep -q "The monitor has found the emulated mouse" "$t/demo.log" ||
        fail "the demo's monitor did not find the emulated mouse"
}

# Ctrl-C, then: the demo has ended, and with it every program of its account; nothing said that a
# display went away.
interrupt_demo() {
    kill -INT -- "-$demo"
    wait_until 600 sh -c "! kill -0 $demo 2>/dev/null" || fail "the demo did not end on Ctrl-C"
    wait "$demo" 2>/dev/null || true
    demo=""
    exec 3>&-
    expect_no_account_left " after Ctrl-C"
    if grep -n "X11 connection broke" "$t/demo.log"; then
        fail "a program lost its display before it was stopped"
    fi
}

# On the private Xvfb: the banner offers "config", which brings kvcfg back.
on_the_private_display() {
    start_demo demo-private
    if grep -n "tray menu" "$t/demo.log"; then
        fail "the banner promises a tray menu on the private display"
    fi
    grep -q "config" "$t/demo.log" || fail "the banner does not say how to get kvcfg back"
    local display_server
    display_server="$(pgrep -P "$demo" -x Xvfb || true)"
    [ -n "$display_server" ] || fail "the demo runs no private Xvfb"
    close_config
    echo "config" >&3
    wait_until 600 new_config_window || fail "the command config did not bring kvcfg back"
    interrupt_demo
    ! kill -0 "$display_server" 2>/dev/null || fail "the private Xvfb still runs"
}

# On a desktop with a tray: kvcfg opened again from the monitor's tray icon.
on_a_desktop_with_a_tray() {
    Xvfb -displayfd 5 -nolisten tcp -screen 0 1280x800x24 5>"$t/display" 2>"$t/xvfb.log" &
    xvfb=$!
    wait_until 100 test -s "$t/display" || fail "Xvfb did not start"
    DISPLAY=":$(head -n1 "$t/display")"
    export DISPLAY
    mkfifo "$t/tray-commands"
    "$tray_host" <"$t/tray-commands" >"$t/tray.log" 2>&1 &
    tray=$!
    exec 4>"$t/tray-commands"
    wait_until 100 grep -qx ready "$t/tray.log" || fail "the tray did not start: $(cat "$t/tray.log")"

    start_demo demo-desktop
    wait_until 300 grep -qx docked "$t/tray.log" || fail "the monitor's icon did not dock in the tray"
    close_config
    echo "click" >&4
    wait_until 100 grep -qx clicked "$t/tray.log" || fail "the tray icon was not clicked: $(cat "$t/tray.log")"
    wait_until 600 new_config_window || fail "the tray icon did not open kvcfg again"
    # The monitor started it, in a session of its own: the terminal's Ctrl-C does not reach it.
    local reopened
    reopened="$(program_pid kvcfg)"
    [ "$(ps -o sid= -p "$reopened" | tr -d ' ')" != "$(ps -o sid= -p "$demo" | tr -d ' ')" ] ||
        fail "kvcfg was not started in a session of its own"
    interrupt_demo
}

# The user's session: HOME, settings and runtime folder of their own; no display yet.
enter_user_session
case "$where" in
private) on_the_private_display ;;
tray) on_a_desktop_with_a_tray ;;
*) fail "where: private or tray, not \"$where\"" ;;
esac
echo "passed"
