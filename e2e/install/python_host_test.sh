#!/usr/bin/env bash
# The Python host activates the installed server and does the whole job on the
# simulator in real time: the parasitic-loss test with its progress, the save of the
# losses into the controller and the coastdown check with them. Its output is checked
# against the simulated machine: the losses it found against the machine's true ones,
# the controller's variables after the save against the host's curve, and the coastdown
# times against the calculated ones.
source "$(dirname "$0")/host_common.sh"

# A machine with high losses (hp at v/50, (v/50)^2, (v/50)^3), so that its free coast
# from above 32 mph, and with it the test, stays short.
losses=(4.0 3.0 3.0)
echo "losses ${losses[*]}" >&3

# Asks the simulator's console for a controller variable: prints its value in device units.
sim_get() {
  local before
  before="$(wc -l <"$work/sim.out")"
  echo "get $1" >&3
  for _ in $(seq 100); do
    line="$(tail -n +"$((before + 1))" "$work/sim.out" | grep -m1 ' = ' || true)"
    [ -n "$line" ] && { echo "${line##* = }"; return 0; }
    sleep 0.05
  done
  echo "the simulator did not answer get $1" >&2
  return 1
}
raw_before=("$(sim_get 51)" "$(sim_get 52)" "$(sim_get 53)")

status=0
/usr/bin/python3 "$source_dir/examples/python/quorlex_host.py" >"$work/host.out" 2>&1 || status=$?
out="$(cat "$work/host.out")"
echo "$out"
[ "$status" = 0 ] || { echo "the host exited $status"; cat "$work/bus.log"; exit 1; }
check_activation_and_layout

fail=0
expect() { grep -qx -- "$1" <<<"$out" || { echo "missing line: $1"; fail=1; }; }
expect 'Connected on COM1'
expect 'parasitics: started'
expect 'Losses saved to the controller'
expect 'coastdown: started'
expect 'Disconnected'
grep -q '^parasitics: completed after ' <<<"$out" || { echo "the parasitic-loss test did not complete"; fail=1; }
grep -q '^coastdown: completed after ' <<<"$out" || { echo "the coastdown did not complete"; fail=1; }

# The progress shows each stage of a test in its order, with the speed.
stages_of() {
  sed -n "s/^$1: *[0-9.]* s  \(.*[^ ]\)  *[-0-9.]* mph\$/\1/p" <<<"$out" | uniq
}
expected_parasitics="spinning up
holding above 32 mph
coasting
coasting, timing 30-26 mph
coasting
coasting, timing 25-21 mph
coasting
coasting, timing 20-16 mph
coasting
coasting, timing 15-11 mph
coasting
coasting, timing 10-6 mph
braking to rest"
expected_coastdown=""
for w in "high 32.0 30.0-20.0" "low 22.0 20.0-10.0"; do
  read -r name hold span <<<"$w"
  expected_coastdown+="$name window: spinning up
$name window: holding above $hold mph
$name window: loaded coast
$name window: timing $span mph
$name window: braking to rest
"
done
[ "$(stages_of parasitics)" = "$expected_parasitics" ] ||
  { echo "parasitic stages shown:"; stages_of parasitics; fail=1; }
[ "$(stages_of coastdown)" = "${expected_coastdown%$'\n'}" ] ||
  { echo "coastdown stages shown:"; stages_of coastdown; fail=1; }

# The losses found are the machine's: within 0.05 hp at 15 and 25 mph.
true_hp() { awk -v v="$1" -v a="${losses[0]}" -v b="${losses[1]}" -v c="${losses[2]}" \
  'BEGIN { x = v / 50; printf "%.4f", a * x + b * x * x + c * x * x * x }'; }
within() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { exit !((a - b) <= d && (b - a) <= d) }'; }
for mph in 15 25; do
  found="$(sed -n "s/^  at $mph mph: \([0-9.]*\) hp .*/\1/p" <<<"$out")"
  within "${found:-99}" "$(true_hp "$mph")" 0.05 ||
    { echo "loss at $mph mph: found ${found:-none} hp, the machine's $(true_hp "$mph") hp"; fail=1; }
done

# The controller now holds the curve the host read, as whole hundredths of a kW:
# hp at 50 mph = torque coefficient x 50^n / K, K from the roll diameter.
read -r ca cb cc < <(sed -n 's/^  loss torque curve: \(.*\) + \(.*\) v + \(.*\) v^2 ft-lb.*/\1 \2 \3/p' <<<"$out")
diameter="$(sed -n 's/^RollDiameter = \([0-9.]*\) in$/\1/p' <<<"$out")"
raw_after=("$(sim_get 51)" "$(sim_get 52)" "$(sim_get 53)")
i=0
for pair in "${ca:-0} 50" "${cb:-0} 2500" "${cc:-0} 125000"; do
  read -r coefficient power <<<"$pair"
  expected="$(awk -v c="$coefficient" -v p="$power" -v d="${diameter:-0}" \
    'BEGIN { k = d * 989978.64876768 / 63360; printf "%.1f", c * p / k * 74.57 }')"
  within "${raw_after[$i]}" "$expected" 1 ||
    { echo "variable $((51 + i)): ${raw_after[$i]} in the controller, the host's curve gives $expected"; fail=1; }
  i=$((i + 1))
done
[ "${raw_after[*]}" != "${raw_before[*]}" ] || { echo "the save left the controller's losses as they were"; fail=1; }

# With the losses saved, each coastdown window takes its calculated time to within 2 %.
windows="$(grep -E '^  (high|low) window ' <<<"$out")"
[ "$(wc -l <<<"$windows")" = 2 ] || { echo "expected two coastdown windows"; fail=1; }
while read -r line; do
  percent="$(sed -n 's/.*(\([0-9.]*\) %)$/\1/p' <<<"$line")"
  within "${percent:-99}" 0 2 || { echo "coastdown off by more than 2 %: $line"; fail=1; }
done <<<"$windows"
# The server kept the results in its settings file.
grep -qx 'HiWinRun=True' "$settings_file" && grep -qx 'LoWinRun=True' "$settings_file" ||
  { echo "the settings file lacks the coastdown results"; fail=1; }

[ "$fail" = 0 ] && echo "python host passed"
exit "$fail"
