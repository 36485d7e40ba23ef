# shellcheck shell=bash disable=SC2154 # t and demo_home belong to the check that sources this file
# What the checks of the demo share (sourced, not run): a user's session in a temporary folder, waiting
# for an outcome, and the processes of the demo's account.
#   t          the temporary folder of the check (set before sourcing)
#   demo_home  the demo's account folder (KV_DEMO_HOME), once a demo runs

fail() {
    echo "FAILED: $*"
    echo "---- demo output"
    cat "$t/demo.log" 2>/dev/null || true
    exit 1
}

# Waits up to $1 tenths of a second for the command "$2..." to succeed.
wait_until() {
    local tenths="$1"
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# The user's session: HOME, settings, documents and runtime folder of their own in $t, no display and
# nothing else of the session that runs the check.
enter_user_session() {
    export HOME="$t/home"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_DATA_HOME="$HOME/.local/share"
    export XDG_STATE_HOME="$HOME/.local/state"
    export XDG_CACHE_HOME="$HOME/.cache"
    export XDG_RUNTIME_DIR="$t/run"
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY KV_HID_BACKEND KV_VHID_DIR PULSE_SERVER PULSE_COOKIE \
        DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM QT_LOGGING_RULES KV_BUILD_DIR KV_DEMO_HOME
    mkdir -p "$HOME/Documents"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# The processes of the demo's account (HOME is the demo's folder), one id a line.
account_pids() {
    local p
    for p in /proc/[0-9]*; do
        if { tr '\0' '\n' <"$p/environ" | grep -qxF "HOME=$demo_home"; } 2>/dev/null; then
            echo "${p#/proc/}"
        fi
    done
}

# Fails when a process of the demo's account still runs, naming each with its command line.
expect_no_account_left() {
    local left="" pid
    for pid in $(account_pids); do
        left+=" $pid ($({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null))"
    done
    [ -z "$left" ] || fail "processes of the demo still run$1:$left"
}
