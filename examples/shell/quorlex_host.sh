#!/usr/bin/env bash
# A host of the Quorlex server with busctl. busctl --user talks to the session bus
# (--system for the system bus); the first call starts the server when it is not
# running.
#
# An instance belongs to the connection that created it and is released when that
# connection leaves the bus. Each busctl run is a connection of its own, so busctl can
# create an instance and look at the interface, but a session with the device (Init,
# Connect, readings) needs a host that keeps one connection: see the Python and C++
# examples.
set -euo pipefail
bus=(busctl --user)
service=Quorlex.clsMahaInterface

# The class factory's interface, as the server describes it.
"${bus[@]}" introspect "$service" /Quorlex Quorlex.ClassFactory
# CreateInstance returns an object path: o "/Quorlex/clsMahaInterface/1". The instance
# ends as this busctl run ends, and the server with its last instance.
"${bus[@]}" call "$service" /Quorlex Quorlex.ClassFactory CreateInstance
