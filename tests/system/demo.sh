#!/usr/bin/env bash
# The main job, run inside the sandbox by tools/demo.sh: starts the device's programs on
# the sandbox's system bus and network and shows what they answer.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/corvane.sh"

echo "== sandbox"
echo "interfaces: $(ls /sys/class/net | tr '\n' ' ')"
ip -br addr show eth0

echo "== configuration daemon"
# The device starts from its factory document.
cp /etc/json/default.json /etc/json/current.json
corvane_start
trap corvane_stop EXIT
echo "names owned on the system bus: $(busctl --system --no-pager list --acquired --no-legend | awk '$1 !~ /^:/ {print $1}' | tr '\n' ' ')"
echo "getVersion: $(corvane_call getVersion)"
echo "get network hostname and systemDns:"
corvane_call get s '{"network": {"data": ["hostname", "systemDns"]}}'
echo "quibbet:"
quibbet
corvane_stop
trap - EXIT
echo "corvane stopped"
