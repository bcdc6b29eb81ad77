#!/usr/bin/env bash
# Ctrl-C while the Python host's parasitic-loss test turns the rolls: the host stops the
# test, waits until the server has brought the rolls to rest, saves nothing, runs no
# coastdown, disconnects, releases its instance and exits 1.
source "$(dirname "$0")/host_common.sh"
/usr/bin/python3 "$source_dir/examples/python/quorlex_host.py" >"$work/host.out" 2>&1 &
host=$!
pids+=("$host")
# Interrupted once the rolls are driven above 10 mph.
for _ in $(seq 600); do
  grep -q '^parasitics: .* s  spinning up  *[1-9][0-9]\.[0-9] mph$' "$work/host.out" && break
  kill -0 "$host" 2>/dev/null || break
  sleep 0.1
done
kill -INT "$host"
status=0
wait "$host" || status=$?
out="$(cat "$work/host.out")"
echo "$out"
fail=0
[ "$status" = 1 ] || { echo "the host exited $status, not 1"; fail=1; }
for line in 'parasitics: stopping, waiting for the rolls to come to rest' 'Disconnected'; do
  grep -qx -- "$line" <<<"$out" || { echo "missing line: $line"; fail=1; }
done
grep -q '^parasitics: aborted after ' <<<"$out" || { echo "the test did not end aborted"; fail=1; }
grep -q 'Losses saved\|^coastdown' <<<"$out" && { echo "the host went on after the stop"; fail=1; }
# The rolls were at rest when the test ended (the server stops braking below 0.5 mph):
# the simulator's true state says so.
before="$(wc -l <"$work/sim.out")"
echo status >&3
for _ in $(seq 100); do
  speed="$(tail -n +"$((before + 1))" "$work/sim.out" | sed -n 's/^speed [-0-9.]* mph (true \([-0-9.]*\)).*/\1/p')"
  [ -n "$speed" ] && break
  sleep 0.05
done
awk -v v="${speed:-99}" 'BEGIN { exit !(v < 0.5) }' || { echo "the rolls are not at rest: ${speed:-no status}"; fail=1; }
check_activation_and_layout || fail=1
[ "$fail" = 0 ] && echo "python host stop passed"
exit "$fail"
