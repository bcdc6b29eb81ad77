#!/usr/bin/env bash
# The busctl host's first call activates the installed server, which describes its
# class factory, shows the calibration wizard closed and creates an instance.
source "$(dirname "$0")/host_common.sh"
out="$(bash "$source_dir/examples/shell/quorlex_host.sh")" || { echo "$out"; cat "$work/bus.log"; exit 1; }
echo "$out"
check_activation_and_layout
grep -q '^\.CreateInstance  *method  *-  *o ' <<<"$out" || { echo "the factory's CreateInstance is not described"; exit 1; }
[ "$(grep -A2 -x 'b false' <<<"$out" | head -2)" = $'b false\ns ""' ] || { echo "the wizard is not shown closed"; exit 1; }
grep -qx 'o "/Quorlex/clsMahaInterface/1"' <<<"$out"
echo "shell host passed"
