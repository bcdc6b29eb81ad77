#!/usr/bin/env bash
# The busctl host's first call activates the installed server, which creates an
# instance for it and describes its class factory.
source "$(dirname "$0")/host_common.sh"
out="$(bash "$source_dir/examples/shell/quorlex_host.sh")" || { echo "$out"; cat "$work/bus.log"; exit 1; }
echo "$out"
check_activation_and_layout
grep -qx 'o "/Quorlex/clsMahaInterface/1"' <<<"$out"
grep -q '^\.CreateInstance  *method  *-  *o ' <<<"$out" || { echo "the factory's CreateInstance is not described"; exit 1; }
echo "shell host passed"
