#!/usr/bin/env bash
# A host of the Quorlex server with busctl. busctl --user talks to the session bus
# (--system for the system bus); the first call starts the server when it is not
# running.
#
# What a shell script can do here is what one call per connection allows. An instance
# belongs to the connection that created it and is released when that connection
# leaves the bus, and every busctl run (like every dbus-send or gdbus run) is a
# connection of its own that ends with the run; none of them can keep one connection
# across several calls. So a shell script can look at the server, its interfaces and
# the calibration wizard's state, and create an instance, but a session with the device
# (Init, Connect, readings, tests) needs a host that keeps its connection: see the
# Python and C++ examples.
set -euo pipefail
bus=(busctl --user)
service=Quorlex.clsMahaInterface

# The class factory's interface, as the server describes it.
"${bus[@]}" introspect "$service" /Quorlex Quorlex.ClassFactory
# The calibration wizard is readable by anyone: is a calibration open, and what does
# it show? (b false / s "" while none runs.)
"${bus[@]}" get-property "$service" /Quorlex/Wizard Quorlex.Wizard Open Caption
# CreateInstance returns an object path: o "/Quorlex/clsMahaInterface/1". The instance
# ends as this busctl run ends, and the server with its last instance.
"${bus[@]}" call "$service" /Quorlex Quorlex.ClassFactory CreateInstance
