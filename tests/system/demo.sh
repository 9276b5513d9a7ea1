#!/usr/bin/env bash
# The main job, run inside the sandbox by tools/demo.sh: starts the device's programs on
# the sandbox's system bus and network and shows what they answer.
set -euo pipefail

echo "== sandbox"
echo "interfaces: $(ls /sys/class/net | tr '\n' ' ')"
ip -br addr show eth0
echo "== system bus"
busctl --system --no-pager list --no-legend | awk '{print $1}' | grep -v '^:' || true
