#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the installed tree: the programs,
# the LOGS folder beside bin, the activation files naming the installed server, the
# policy, the unit, the type library, the man pages, the completion and the client
# library's packages.
set -euo pipefail
build="$1" prefix="$2"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
expect_file() { [ -e "$prefix/$1" ] || { echo "missing: $1"; fail=1; }; }
for f in bin/quorlex-server bin/quorlexctl bin/quorlex-sim LOGS \
    share/dbus-1/services/Quorlex.clsMahaInterface.service \
    share/dbus-1/system-services/Quorlex.clsMahaInterface.service \
    share/dbus-1/system.d/Quorlex.clsMahaInterface.conf \
    share/dbus-1/interfaces/Quorlex._clsMahaInterface.xml \
    lib/systemd/system/quorlex-server.service \
    share/man/man1/quorlex-server.1.gz share/man/man1/quorlexctl.1.gz share/man/man1/quorlex-sim.1.gz \
    share/bash-completion/completions/quorlexctl \
    include/quorlex/maha_proxy.h include/quorlex/client/maha_instance.h \
    lib/cmake/Quorlex/QuorlexConfig.cmake lib/pkgconfig/quorlex-client.pc; do
  expect_file "$f"
done
ls "$prefix"/lib/libquorlex-client.so.* >/dev/null 2>&1 || { echo "missing: lib/libquorlex-client.so.*"; fail=1; }

grep -qx "Exec=$prefix/bin/quorlex-server" "$prefix/share/dbus-1/services/Quorlex.clsMahaInterface.service" ||
  { echo "session activation file does not name $prefix/bin/quorlex-server"; fail=1; }
grep -qx "Exec=$prefix/bin/quorlex-server --system" "$prefix/share/dbus-1/system-services/Quorlex.clsMahaInterface.service" ||
  { echo "system activation file does not name the server with --system"; fail=1; }
grep -q '<policy group="quorlex">' "$prefix/share/dbus-1/system.d/Quorlex.clsMahaInterface.conf" ||
  { echo "policy does not name the group quorlex"; fail=1; }
grep -q '<policy user="quorlex">' "$prefix/share/dbus-1/system.d/Quorlex.clsMahaInterface.conf" ||
  { echo "policy does not let the service user quorlex own the name"; fail=1; }
# The type library lists every member of the table: quorlexctl knows them all too.
members="$("$prefix/bin/quorlexctl" members | wc -l)"
methods="$(sed -n '/interface name="Quorlex._clsMahaInterface"/,/<\/interface>/p' \
  "$prefix/share/dbus-1/interfaces/Quorlex._clsMahaInterface.xml" | grep -c '<method ')"
[ "$members" -gt 0 ] && [ "$members" = "$methods" ] ||
  { echo "type library has $methods methods, the member list $members"; fail=1; }
for page in quorlex-server quorlexctl quorlex-sim; do
  out="$(man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
  [ -z "$out" ] || { echo "man page $page: $out"; fail=1; }
done
bash -n "$prefix/share/bash-completion/completions/quorlexctl" || fail=1
[ "$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --variable=includedir quorlex-client)" -ef "$prefix/include/quorlex" ] ||
  { echo "pkg-config includedir is not $prefix/include/quorlex"; fail=1; }
[ "$fail" = 0 ] && echo "installed tree complete"
exit "$fail"
