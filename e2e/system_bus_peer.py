#!/usr/bin/python3
"""A peer of the server on a bus given by address, for the tests that run it as
another user: it tries to own the server's name, or calibrates through the server,
or only listens, and prints what it saw, one fact a line.

  system_bus_peer.py ADDRESS own
  system_bus_peer.py ADDRESS call              (prints the answer to CreateInstance)
  system_bus_peer.py ADDRESS calibrate         (prints the wizard's signals it got)
  system_bus_peer.py ADDRESS listen SECONDS    (prints the wizard's signals it got)
"""
import asyncio
import sys

from dbus_next import Message, MessageType
from dbus_next.aio import MessageBus

SERVICE = "Quorlex.clsMahaInterface"
MAHA = "Quorlex._clsMahaInterface"


def is_wizard_signal(m):
    return (m.message_type == MessageType.SIGNAL and m.path == "/Quorlex/Wizard"
            and m.member == "PropertiesChanged")


async def call(bus, path, interface, member, signature="", body=None, destination=SERVICE):
    reply = await bus.call(Message(destination=destination, path=path, interface=interface, member=member,
                                   signature=signature, body=body or []))
    if reply.message_type == MessageType.ERROR:
        raise RuntimeError(reply.error_name)
    return reply.body


async def main():
    address, mode = sys.argv[1], sys.argv[2]
    bus = await MessageBus(bus_address=address).connect()
    seen = []
    bus.add_message_handler(lambda m: seen.append(m) if is_wizard_signal(m) else None)
    await call(bus, "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch", "s",
               ["type='signal',path='/Quorlex/Wizard'"], destination="org.freedesktop.DBus")
    if mode == "own":
        try:
            answer = await call(bus, "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName", "su",
                                [SERVICE, 4], destination="org.freedesktop.DBus")
            print("owned" if answer[0] == 1 else "not owned: %d" % answer[0])
        except RuntimeError as e:
            print("refused: %s" % e)
    elif mode == "call":
        try:
            print("instance %s" % (await call(bus, "/Quorlex", "Quorlex.ClassFactory", "CreateInstance"))[0])
        except RuntimeError as e:
            print("refused: %s" % e)
    elif mode == "calibrate":
        path = (await call(bus, "/Quorlex", "Quorlex.ClassFactory", "CreateInstance"))[0]
        await call(bus, path, MAHA, "Init", "bnis", [True, 1, 9600, "N"])
        print("connected" if (await call(bus, path, MAHA, "Connect"))[0] else "not connected")
        print("span %d" % (await call(bus, path, MAHA, "SpanAnalogInput", "i", [1]))[0])
        for _ in range(200):
            if any(m.body[1].get("Open") is not None and m.body[1]["Open"].value for m in seen):
                break
            await asyncio.sleep(0.05)
        await call(bus, "/Quorlex/Wizard", "Quorlex.Wizard", "Abort")
        await asyncio.sleep(1)
        await call(bus, path, MAHA, "DisConnect")
        print("signals %d" % len(seen))
    elif mode == "listen":
        await asyncio.sleep(float(sys.argv[3]))
        print("signals %d" % len(seen))
    sys.stdout.flush()


asyncio.run(main())
