# Sourced by the shell helpers of scripts that start network programs, run the daemon or
# rewrite files under /etc: such a script runs only inside tests/system/sandbox, whose
# marker names the host's mount namespace, which the script must not share.
if [[ "${ZQ_SANDBOX:-}" != 1 || ! -s /run/zq-sandbox ||
      "$(head -n 1 /run/zq-sandbox)" == "$(readlink /proc/self/ns/mnt)" ]]; then
    echo "$0: refusing to run outside the test sandbox; run it as" >&2
    echo "  tests/system/sandbox --build <build dir> -- $0" >&2
    exit 2
fi
