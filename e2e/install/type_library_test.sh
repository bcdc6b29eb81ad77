#!/usr/bin/env bash
# The installed type library describes every interface of the server that the bus
# activates from the install, exactly as the running server introspects them.
source "$(dirname "$0")/host_common.sh"
/usr/bin/python3 "$source_dir/e2e/install/type_library_check.py" \
  "$prefix/share/dbus-1/interfaces/Quorlex._clsMahaInterface.xml" || { cat "$work/bus.log"; exit 1; }
check_activation_and_layout
