#!/usr/bin/env bash
# Proves the sandbox keeps its promises: inside it a test may rewrite /etc/resolv.conf,
# run "/sbin/reboot -f" and use the system bus; afterwards this machine's own
# /etc/resolv.conf is unchanged, no reboot happened, and a sandbox-only test program
# refuses to run out here.
#   sandbox_selftest.sh SANDBOX GUARDED_PROGRAM
set -euo pipefail
sandbox=$1
guarded=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

resolv_before=$(sha256sum /etc/resolv.conf 2>/dev/null || echo missing)
boot_before=$(cat /proc/sys/kernel/random/boot_id)
uptime_before=$(cut -d' ' -f1 /proc/uptime)
fake_log_before=$(ls -l /run/fake-commands.log 2>/dev/null || echo missing)

"$sandbox" -- bash -euo pipefail -c '
    echo "nameserver 192.0.2.53" > /etc/resolv.conf
    grep -q 192.0.2.53 /etc/resolv.conf
    /sbin/reboot -f
    grep -qx "reboot -f" /run/fake-commands.log || { echo "reboot was not recorded"; exit 1; }
    echo 3 > /run/fake-fail/systemctl
    if /bin/systemctl restart wpa_supplicant; then echo "fake did not fail on request"; exit 1; fi
    grep -qx "systemctl restart wpa_supplicant" /run/fake-commands.log
    busctl --system --no-pager call org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus GetId >/dev/null
    [[ "$(readlink -f /etc/json)" == /etc/json ]]
    echo shared > /mnt/data/etc/json/probe && grep -qx shared /etc/json/probe
    ip -br addr show eth0 | grep -q "10.99.0.1/24"
    [[ -e /sys/class/net/eth0 ]]
    [[ "$(ip -o link | wc -l)" -eq 3 ]]
    echo inside-ok
' | grep -qx inside-ok || fail "the checks inside the sandbox failed"

[[ "$(sha256sum /etc/resolv.conf 2>/dev/null || echo missing)" == "$resolv_before" ]] \
    || fail "the host's /etc/resolv.conf changed"
[[ "$(cat /proc/sys/kernel/random/boot_id)" == "$boot_before" ]] || fail "the machine rebooted"
awk -v before="$uptime_before" '{ exit !($1 >= before) }' /proc/uptime || fail "uptime went back"
[[ "$(ls -l /run/fake-commands.log 2>/dev/null || echo missing)" == "$fake_log_before" ]] \
    || fail "the fake command log leaked out of the sandbox"
[[ ! -e /etc/json/probe ]] || fail "/etc/json leaked out of the sandbox"

# A sanitizer report of a program that dropped to the daemon's user (65534) reaches the
# reports folder, and the sandbox shows it and fails the run.
status=0
output=$("$sandbox" -- bash -euo pipefail -c '
    log_path=${ASAN_OPTIONS#*log_path=}
    folder=$(dirname "${log_path%%:*}")
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        sh -c "echo probe report of an unprivileged program > \"\$1/asan.1\"" sh "$folder"
' 2>&1) || status=$?
[[ $status -eq 124 ]] \
    || fail "a report written as user 65534 did not fail the run (status $status): $output"
grep -q "probe report of an unprivileged program" <<<"$output" \
    || fail "the sandbox did not show the report written as user 65534: $output"

status=0
"$guarded" >/dev/null 2>&1 || status=$?
[[ $status -eq 2 ]] || fail "a sandbox-only test ran outside the sandbox (status $status)"

echo "sandbox self-test passed"
