# Shell helpers for the scripts that drive the installed sample device, tollaver, inside
# the sandbox. Source this file (it sources protocol.sh), then:
#
#   tollaver_start NAME [PORT] [MODEL]
#                       start tollaver as NAME: device "dev1" with GUID TOLLAVER_GUID and
#                       MAC TOLLAVER_MAC on 127.0.0.1:PORT (default 4464), mask 255.0.0.0,
#                       serving the model text MODEL (default TOLLAVER_MODEL); it runs in a
#                       working directory of its own, $PROTOCOL_WORK/NAME, with standard
#                       input at its end, and is started once it says "Tarvinox started"
#   tollaver_start_console NAME
#                       tollaver_start on port 4464 with the default model, its standard
#                       input a pipe fed by protocol_input
#   tollaver_run NAME ARG...
#                       run tollaver to its end as NAME in its own working directory, with
#                       standard input at its end; its status is in TOLLAVER_STATUS

. "$(dirname "${BASH_SOURCE[0]}")/protocol.sh"

TOLLAVER_GUID=0123456789abcdef0123456789abcdef
TOLLAVER_MAC=00:1a:2b:3c:4d:5e
TOLLAVER_MODEL='{"configuration":{"device":{"classname":"sampleclass","name":"","node":"500","devicestate":"","guid":"","version":"1.0","protocolversion":"3"}}}'

# tollaver_workdir NAME: makes NAME's working directory and prints its path.
tollaver_workdir() {
    mkdir -p "$PROTOCOL_WORK/$1"
    echo "$PROTOCOL_WORK/$1"
}

tollaver_start() {
    tollaver_launch protocol_start_detached "$@"
}

tollaver_start_console() {
    tollaver_launch protocol_start "$1"
}

# tollaver_launch STARTER NAME [PORT] [MODEL]: tollaver_start with the protocol.sh starter
# function STARTER.
tollaver_launch() {
    local starter=$1 name=$2 port=${3:-4464} model=${4:-$TOLLAVER_MODEL}
    local dir
    dir=$(tollaver_workdir "$name")
    printf '%s\n' "$model" > "$dir/m.json"
    local status=0
    pushd "$dir" > /dev/null
    "$starter" "$name" "TarvinoxSample::Run - Tarvinox started" \
        tollaver dev1 "$TOLLAVER_GUID" "$TOLLAVER_MAC" 255.0.0.0 127.0.0.1 127.0.0.1 "$port" m.json || status=$?
    popd > /dev/null
    return "$status"
}

tollaver_run() {
    local name=$1
    shift
    local dir
    dir=$(tollaver_workdir "$name")
    printf '%s\n' "$TOLLAVER_MODEL" > "$dir/m.json"
    TOLLAVER_STATUS=0
    (cd "$dir" && timeout 60 tollaver "$@") < /dev/null > "$PROTOCOL_WORK/$name.out" 2> "$PROTOCOL_WORK/$name.err" ||
        TOLLAVER_STATUS=$?
}

