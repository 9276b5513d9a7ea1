# Shell helpers for scripts that drive a protocol program (the test device, the line
# server, the device program) inside the sandbox (tests/system/sandbox). Source this
# file, then:
#
#   protocol_start NAME READY PROGRAM [ARG...]
#                       start PROGRAM in the background as NAME and wait (10 s at most)
#                       until its standard output holds the text READY; its output is
#                       kept, and its standard input is a pipe fed by protocol_input
#   protocol_start_detached NAME READY PROGRAM [ARG...]
#                       protocol_start with standard input from /dev/null (at its end)
#   protocol_connect NAME ADDRESS PORT
#                       a TCP client (socat) connected to ADDRESS:PORT as NAME: what
#                       protocol_input gives it is sent, what it receives is its output;
#                       it ends soon after the peer closes the connection
#   protocol_input NAME LINE
#                       write LINE and a line feed to NAME's standard input
#   protocol_await NAME LINE [COUNT] [SECONDS]
#                       wait (SECONDS, default 10, at most) until NAME's standard output
#                       holds the whole line LINE COUNT times (default 1); a time-out is a
#                       failed check
#   protocol_expect DESCRIPTION EXPECTED ACTUAL
#                       compare an answer; a mismatch is counted and shown
#   protocol_stop NAME [STATUS]
#                       SIGTERM, then check that NAME ends with STATUS (default 0)
#   protocol_wait NAME [STATUS]
#                       check that NAME ends by itself (10 s at most) with STATUS
#   protocol_output NAME
#                       what NAME wrote so far (standard output, then standard error)
#   protocol_finish     print the summary; exit status 1 when a check failed
#   protocol_map_hostname
#                       map this host's name to 127.0.1.1 alone in /etc/hosts (a name
#                       listed under two addresses could resolve to either), and check it
#
# A failed check prints the kept output of the programs. Programs still running when the
# script exits are killed. A script sourcing this file runs only inside the sandbox: it
# may start network programs and rewrite files under /etc.

. "$(dirname "${BASH_SOURCE[0]}")/require-sandbox.sh"

PROTOCOL_WORK=$(mktemp -d)
PROTOCOL_FAILURES=0
declare -A PROTOCOL_PIDS=()
declare -A PROTOCOL_INPUTS=()

protocol_cleanup() {
    local name
    for name in "${!PROTOCOL_PIDS[@]}"; do kill -KILL "${PROTOCOL_PIDS[$name]}" 2>/dev/null || true; done
    rm -rf "$PROTOCOL_WORK"
}
trap protocol_cleanup EXIT

protocol_output() {
    cat "$PROTOCOL_WORK/$1.out" "$PROTOCOL_WORK/$1.err" 2>/dev/null
}

protocol_show_outputs() {
    local file
    # Programs run in working directories of their own keep their log files there.
    for file in "$PROTOCOL_WORK"/*.out "$PROTOCOL_WORK"/*.err "$PROTOCOL_WORK"/*/*.log; do
        [[ -s "$file" ]] || continue
        echo "--- ${file##*/}"
        cat "$file"
    done
}

protocol_fail() {
    echo "FAIL: $1"
    PROTOCOL_FAILURES=$((PROTOCOL_FAILURES + 1))
    protocol_show_outputs
}

protocol_expect() {
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "  expected: $(printf '%q' "$2")"
        echo "  actual:   $(printf '%q' "$3")"
        protocol_fail "$1"
    fi
}

# protocol_launch NAME INPUT PROGRAM [ARG...]: starts PROGRAM in the background as NAME,
# its standard input from the file INPUT, or with INPUT "fifo" from a pipe fed by
# protocol_input.
protocol_launch() {
    local name=$1 input=$2
    shift 2
    if [[ "$input" == fifo ]]; then
        input="$PROTOCOL_WORK/$name.in"
        [[ -p "$input" ]] || mkfifo "$input"
    fi
    (
        # The inputs held open for the programs started before this one stay theirs: this
        # one must not keep them from seeing their end.
        for held in "${PROTOCOL_INPUTS[@]}"; do exec {held}>&-; done
        exec "$@"
    ) < "$input" > "$PROTOCOL_WORK/$name.out" 2> "$PROTOCOL_WORK/$name.err" &
    PROTOCOL_PIDS[$name]=$!
    if [[ -p "$input" ]]; then
        # Held open read-write, so the program never reads the end of its input by accident.
        local fd
        exec {fd}<>"$input"
        PROTOCOL_INPUTS[$name]=$fd
    fi
}

# protocol_ready NAME READY: waits (10 s at most) until NAME's output holds READY.
protocol_ready() {
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
        grep -q -- "$2" "$PROTOCOL_WORK/$1.out" && return 0
        kill -0 "${PROTOCOL_PIDS[$1]}" 2>/dev/null || break
        sleep 0.05
    done
    protocol_fail "$1 did not start"
    return 1
}

protocol_start() {
    local name=$1 ready=$2
    shift 2
    protocol_launch "$name" fifo "$@"
    protocol_ready "$name" "$ready"
}

protocol_start_detached() {
    local name=$1 ready=$2
    shift 2
    protocol_launch "$name" /dev/null "$@"
    protocol_ready "$name" "$ready"
}

protocol_connect() {
    protocol_launch "$1" fifo socat - "TCP4:$2:$3"
}

protocol_await() {
    local count=${3:-1} deadline=$((SECONDS + ${4:-10}))
    while ((SECONDS < deadline)); do
        if (($(grep -cxF -- "$2" "$PROTOCOL_WORK/$1.out" || true) >= count)); then
            echo "ok: $1 received $2"
            return 0
        fi
        sleep 0.05
    done
    protocol_fail "$1 received $(printf '%q' "$2") $count time(s)"
    return 1
}

# protocol_poll SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds or SECONDS
# have passed; the caller checks what it waited for.
protocol_poll() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 0
        sleep 0.05
    done
}

# protocol_bound -u|-t FILTER: some listening UDP (-u) or TCP (-t) socket that ss's FILTER
# selects is bound.
protocol_bound() {
    ss -ln "$1" -H "$2" | grep -q .
}

protocol_input() {
    printf '%s\n' "$2" >&"${PROTOCOL_INPUTS[$1]}"
}

# protocol_close_input NAME: ends the input of NAME, if it still has one.
protocol_close_input() {
    [[ -n "${PROTOCOL_INPUTS[$1]:-}" ]] || return 0
    local input=${PROTOCOL_INPUTS[$1]}
    exec {input}>&-
    unset "PROTOCOL_INPUTS[$1]"
}

# protocol_reap NAME STATUS: waits for NAME's end and checks its exit status.
protocol_reap() {
    local status=0
    wait "${PROTOCOL_PIDS[$1]}" || status=$?
    unset "PROTOCOL_PIDS[$1]"
    protocol_close_input "$1"
    protocol_expect "$1 ends with status $2" "$2" "$status"
}

protocol_wait() {
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)) && kill -0 "${PROTOCOL_PIDS[$1]}" 2>/dev/null; do sleep 0.05; done
    kill -0 "${PROTOCOL_PIDS[$1]}" 2>/dev/null && kill -KILL "${PROTOCOL_PIDS[$1]}"
    protocol_reap "$1" "${2:-0}"
}

protocol_stop() {
    kill -TERM "${PROTOCOL_PIDS[$1]}" 2>/dev/null || true
    protocol_wait "$1" "${2:-0}"
}

protocol_finish() {
    if ((PROTOCOL_FAILURES != 0)); then
        echo "$PROTOCOL_FAILURES check(s) failed"
        exit 1
    fi
    echo "all checks passed"
}

protocol_map_hostname() {
    local hosts
    hosts=$({
        echo "127.0.1.1 $(hostname)"
        awk -v name="$(hostname)" '/^[[:space:]]*(#|$)/ { print; next }
            { line = $1; kept = 0
              for (i = 2; i <= NF; i++) if ($i != name) { line = line " " $i; kept++ }
              if (kept) print line }' /etc/hosts
    })
    printf '%s\n' "$hosts" > /etc/hosts
    protocol_expect "the host name resolves to 127.0.1.1" 127.0.1.1 \
        "$(getent ahostsv4 "$(hostname)" | awk 'NR == 1 { print $1 }')"
}
