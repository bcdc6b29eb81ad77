# Shared by the host tests (arguments: build tree, source tree): an install into a
# temporary prefix, a controller simulator on a pseudo-terminal mapped to COM1
# in the installed server's settings file, and a private session bus whose only service
# folder is the installed one. Nothing starts the server by hand: the host's first call
# makes the bus activate it.
set -euo pipefail
build="$1" source_dir="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/quorlex-host-XXXXXX")"
pids=()
cleanup() {
  exec 3>&- 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Each host test installs into a prefix of its own, so they run side by side.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

mkfifo "$work/sim.in"
"$prefix/bin/quorlex-sim" --link "$work/ttyQuorlex" <"$work/sim.in" >"$work/sim.out" 2>&1 &
pids+=($!)
exec 3>"$work/sim.in"
for _ in $(seq 200); do [ -e "$work/ttyQuorlex" ] && break; sleep 0.05; done
[ -e "$work/ttyQuorlex" ] || { echo "the simulator did not start:"; cat "$work/sim.out"; exit 1; }

# The installed layout as the package makes it: the settings file and LOGS are links,
# and the server writes through them. The server writes through a settings link only
# into its own folder or /etc/opt/quorlex, so here the settings lie in a folder inside
# the program's; LOGS leads to a folder elsewhere.
settings_file="$prefix/bin/settings/Quorlex.INI"
mkdir -p "$(dirname "$settings_file")" "$work/log"
printf '[LogControl]\nRawSetting=63\n[SerialPorts]\nCOM1=%s\n' "$work/ttyQuorlex" >"$settings_file"
rm -rf "$prefix/bin/Quorlex.INI" "$prefix/LOGS"
ln -s "$settings_file" "$prefix/bin/Quorlex.INI"
ln -s "$work/log" "$prefix/LOGS"

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <servicedir>$prefix/share/dbus-1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
mkdir -m 700 "$work/run"
XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen \
  dbus-daemon --nofork --nosyslog --config-file="$work/bus.conf" --print-address=4 4>"$work/bus.address" >"$work/bus.out" 2>"$work/bus.log" &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/bus.address" ] && break; sleep 0.05; done
[ -s "$work/bus.address" ] || { echo "the private bus did not start:"; cat "$work/bus.log"; exit 1; }
DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus.address")"
export DBUS_SESSION_BUS_ADDRESS

# Run after the host: the bus started the installed server, the settings file is
# still a link whose target got the server's defaults, and the log went through LOGS.
check_activation_and_layout() {
  local fail=0
  grep -q "Successfully activated service 'Quorlex.clsMahaInterface'" "$work/bus.log" ||
    { echo "the bus did not activate the server:"; cat "$work/bus.log"; fail=1; }
  [ -L "$prefix/bin/Quorlex.INI" ] || { echo "the settings link was replaced"; fail=1; }
  grep -q '^COM1=' "$settings_file" && grep -q '^ZeroFillVariableNumber=' "$settings_file" ||
    { echo "the settings target lacks the mapping or the server's defaults:"; cat "$settings_file"; fail=1; }
  [ -n "$(ls -A "$work/log")" ] || { echo "nothing was logged through the LOGS link"; fail=1; }
  return "$fail"
}
