#!/usr/bin/env bash
# The Python host activates the installed server and reads the device and live
# readings while the simulator's rolls turn at 30 mph.
source "$(dirname "$0")/host_common.sh"
echo "speed 30" >&3
out="$(/usr/bin/python3 "$source_dir/examples/python/quorlex_host.py" --seconds 2)" || { echo "$out"; cat "$work/bus.log"; exit 1; }
echo "$out"
check_activation_and_layout
grep -q '^Connected on COM1$' <<<"$out"
grep -q '^Disconnected$' <<<"$out"
# Every reading line shows the rolls near the simulator's 30 mph.
readings="$(grep '^PrimarySpeedMPH = ' <<<"$out" | cut -d' ' -f3)"
[ "$(wc -l <<<"$readings")" = 2 ]
while read -r v; do awk -v v="$v" 'BEGIN { exit !(v > 29 && v < 31) }' || { echo "speed $v is not near 30"; exit 1; }; done <<<"$readings"
echo "python host passed"
