# Shell helpers for scripts that run the installed configuration daemon inside the sandbox
# (tests/system/sandbox). Source this file, then:
#
#   corvane_start [ARG...]        start /usr/bin/corvane with ARGs in the background and
#                                 wait (60 s at most) until it owns its bus name; its log
#                                 (standard error) goes to $CORVANE_LOG
#   corvane_call METHOD [SIGNATURE ARG...]
#                                 busctl call of a method of the daemon's interface
#   corvane_stop                  kill it and wait until its bus name is free
#
# corvane_start and corvane_stop return non-zero when the daemon did not come up or go.

. "$(dirname "${BASH_SOURCE[0]}")/require-sandbox.sh"

CORVANE_NAME=com.velmor.video.ConfigManager
CORVANE_PATH=/com/velmor/video/ConfigManager
CORVANE_LOG=${CORVANE_LOG:-/run/corvane.log}
CORVANE_PID=

corvane_name_owned() {
    [[ $(busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
        NameHasOwner s "$CORVANE_NAME" 2>/dev/null) == "b true" ]]
}

# corvane_wait_name yes|no: waits until the name has (yes) or has not (no) an owner.
corvane_wait_name() {
    local deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
        if corvane_name_owned; then [[ $1 == yes ]] && return 0; else [[ $1 == no ]] && return 0; fi
        sleep 0.05
    done
    return 1
}

corvane_start() {
    /usr/bin/corvane "$@" </dev/null >/dev/null 2>"$CORVANE_LOG" &
    CORVANE_PID=$!
    local deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
        if ! kill -0 "$CORVANE_PID" 2>/dev/null; then
            echo "corvane ended during start-up:" >&2
            cat "$CORVANE_LOG" >&2
            CORVANE_PID=
            return 1
        fi
        if grep -q "Corvane has started" "$CORVANE_LOG" && corvane_name_owned; then
            return 0
        fi
        sleep 0.05
    done
    echo "corvane did not come up within 60 s" >&2
    corvane_stop
    return 1
}

corvane_call() {
    local method=$1
    shift
    busctl --system call "$CORVANE_NAME" "$CORVANE_PATH" "$CORVANE_NAME" "$method" "$@"
}

corvane_stop() {
    [[ -n "$CORVANE_PID" ]] || return 0
    kill "$CORVANE_PID" 2>/dev/null || true
    wait "$CORVANE_PID" 2>/dev/null || true
    CORVANE_PID=
    corvane_wait_name no
}
