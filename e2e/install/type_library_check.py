#!/usr/bin/python3
"""Compares the installed type library with what the running server introspects.

    type_library_check.py TYPE_LIBRARY.xml

Creates an instance (which starts the server through the bus), introspects the factory,
the instance and the wizard, and checks that the file describes exactly the interfaces
those objects offer (the bus's own org.freedesktop.DBus.* aside), each member for member:
methods with their arguments in order, properties, signals and annotations. Prints each
difference; exit status 0 when there is none.
"""
import asyncio
import sys
import xml.etree.ElementTree as ET

from dbus_next import Message, MessageType
from dbus_next.aio import MessageBus

SERVICE = "Quorlex.clsMahaInterface"


def shape(interface):
    """An interface element as comparable data, independent of layout and comments."""
    def annotations(element):
        return sorted((a.get("name"), a.get("value")) for a in element.findall("annotation"))

    def args(element):
        return [(a.get("name"), a.get("type"), a.get("direction", "in")) for a in element.findall("arg")]

    return {
        "annotations": annotations(interface),
        "methods": {m.get("name"): (args(m), annotations(m)) for m in interface.findall("method")},
        "signals": {s.get("name"): ([(a.get("name"), a.get("type")) for a in s.findall("arg")], annotations(s))
                    for s in interface.findall("signal")},
        "properties": {p.get("name"): (p.get("type"), p.get("access"), annotations(p))
                       for p in interface.findall("property")},
    }


def own_interfaces(root):
    return {i.get("name"): shape(i) for i in root.findall("interface")
            if not i.get("name").startswith("org.freedesktop.DBus.")}


def differences(name, installed, served):
    found = []
    for part in ("annotations", "methods", "signals", "properties"):
        a, b = installed[part], served[part]
        if isinstance(a, list):
            if a != b:
                found.append(f"{name}: annotations {a} in the file, {b} on the bus")
            continue
        for member in sorted(set(a) | set(b)):
            if member not in b:
                found.append(f"{name}.{member}: in the file, not on the bus")
            elif member not in a:
                found.append(f"{name}.{member}: on the bus, not in the file")
            elif a[member] != b[member]:
                found.append(f"{name}.{member}: {a[member]} in the file, {b[member]} on the bus")
    return found


async def call(bus, path, interface, member):
    reply = await bus.call(Message(destination=SERVICE, path=path, interface=interface, member=member))
    if reply.message_type == MessageType.ERROR:
        raise RuntimeError(f"{member} on {path}: {reply.error_name}: {reply.body}")
    return reply.body[0] if reply.body else None


async def served_interfaces():
    bus = await MessageBus().connect()
    instance = await call(bus, "/Quorlex", "Quorlex.ClassFactory", "CreateInstance")
    served = {}
    for path in ("/Quorlex", instance, "/Quorlex/Wizard"):
        xml = await call(bus, path, "org.freedesktop.DBus.Introspectable", "Introspect")
        for name, interface in own_interfaces(ET.fromstring(xml)).items():
            if name in served and served[name] != interface:
                raise RuntimeError(f"{name} differs between objects")
            served[name] = interface
    await call(bus, instance, "Quorlex.Instance", "Release")
    bus.disconnect()
    return served


def main():
    installed = own_interfaces(ET.parse(sys.argv[1]).getroot())
    served = asyncio.run(served_interfaces())
    found = []
    for name in sorted(set(installed) | set(served)):
        if name not in served:
            found.append(f"{name}: in the file, offered by no object")
        elif name not in installed:
            found.append(f"{name}: offered on the bus, missing from the file")
        else:
            found += differences(name, installed[name], served[name])
    for line in found:
        print(line)
    if found:
        return 1
    counts = ", ".join(f"{n} ({len(i['methods'])} methods, {len(i['properties'])} properties)"
                       for n, i in sorted(installed.items()))
    print(f"type library matches the server: {counts}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
