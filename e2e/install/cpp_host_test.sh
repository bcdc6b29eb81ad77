#!/usr/bin/env bash
# The C++ example is configured and built against the install tree alone (no access to
# the build tree), then activates the installed server.
source "$(dirname "$0")/host_common.sh"
cp -r "$source_dir/examples/cpp" "$work/src"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/build" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
# The example's include paths are the install tree's only.
if grep -q -- "$source_dir" "$work/build/compile_commands.json" 2>/dev/null ||
   grep -rq -- "-I$source_dir" "$work/build/build.ninja"; then
  echo "the example was built with the source tree on its include path"; exit 1
fi
# The rolls at 25 mph, held there by a vehicle: rolls only put at a speed would coast
# down while the bus starts the server, by more than the check allows on a busy machine.
printf 'drive 25\nspeed 25\n' >&3
for _ in $(seq 200); do [ "$(grep -cx ok "$work/sim.out")" -ge 2 ] && break; sleep 0.05; done
out="$("$work/build/quorlex_cpp_host")" || { echo "$out"; cat "$work/bus.log"; exit 1; }
echo "$out"
check_activation_and_layout
grep -q '^Connected on COM1$' <<<"$out"
grep -q '^Disconnected$' <<<"$out"
speed="$(sed -n 's/^PrimarySpeedMPH = //p' <<<"$out")"
awk -v v="$speed" 'BEGIN { exit !(v > 24 && v < 26) }' || { echo "speed $speed is not near 25"; exit 1; }
echo "C++ host passed"
