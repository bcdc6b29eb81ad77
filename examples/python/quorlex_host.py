#!/usr/bin/python3
"""A host of the Quorlex server in Python with dbus-next (asyncio).

Creates an instance, connects the dynamometer on a serial port, prints the device
information and a few seconds of live readings, disconnects and releases the instance.
The first call starts the server through the bus when it is not running.

    python3 quorlex_host.py [--port N] [--seconds S] [--system]
"""
import argparse
import asyncio
import sys

from dbus_next import BusType, Message, MessageType
from dbus_next.aio import MessageBus

SERVICE = "Quorlex.clsMahaInterface"
FACTORY_PATH = "/Quorlex"
FACTORY_INTERFACE = "Quorlex.ClassFactory"
MAHA_INTERFACE = "Quorlex._clsMahaInterface"
INSTANCE_INTERFACE = "Quorlex.Instance"


class HostError(Exception):
    pass


class Maha:
    """One instance of clsMahaInterface: each member is a method named as the member."""

    def __init__(self, bus, path):
        self.bus = bus
        self.path = path

    async def call(self, member, signature="", *args, interface=MAHA_INTERFACE):
        reply = await self.bus.call(Message(destination=SERVICE, path=self.path, interface=interface,
                                            member=member, signature=signature, body=list(args)))
        if reply.message_type == MessageType.ERROR:
            raise HostError(f"{member}: {reply.error_name}: {reply.body[0] if reply.body else ''}")
        return reply.body[0] if len(reply.body) == 1 else reply.body

    async def release(self):
        await self.call("Release", interface=INSTANCE_INTERFACE)


async def create_instance(bus):
    reply = await bus.call(Message(destination=SERVICE, path=FACTORY_PATH, interface=FACTORY_INTERFACE,
                                   member="CreateInstance"))
    if reply.message_type == MessageType.ERROR:
        raise HostError(f"CreateInstance: {reply.error_name}: {reply.body[0] if reply.body else ''}")
    return Maha(bus, reply.body[0])


async def run(args):
    bus = await MessageBus(bus_type=BusType.SYSTEM if args.system else BusType.SESSION).connect()
    maha = await create_instance(bus)
    print(f"Instance {maha.path}")
    try:
        # Init(BeActive As Boolean, SerialPort As Integer, BaudRate As Long, Parity As String)
        await maha.call("Init", "bnis", True, args.port, 9600, "N")
        if not await maha.call("Connect"):
            raise HostError(f"Connect returned False: no dynamometer answered on COM{args.port}")
        print(f"Connected on COM{args.port}")
        print(f"SlaveVersion = {await maha.call('SlaveVersion'):.2f}")
        print(f"RollDiameter = {await maha.call('RollDiameter'):.2f}")
        print(f"TWDEquivalentWeight = {await maha.call('TWDEquivalentWeight'):.0f}")
        for _ in range(args.seconds):
            await asyncio.sleep(1)
            speed = await maha.call("PrimarySpeedMPH")
            left = await maha.call("LeftWeight")
            right = await maha.call("RightWeight")
            print(f"PrimarySpeedMPH = {speed:.2f}  LeftWeight = {left:.0f}  RightWeight = {right:.0f}", flush=True)
        await maha.call("DisConnect")
        print("Disconnected")
    finally:
        await maha.release()
    bus.disconnect()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=1, help="serial port number given to Init")
    parser.add_argument("--seconds", type=int, default=3, help="seconds of live readings")
    parser.add_argument("--system", action="store_true", help="use the system bus")
    try:
        asyncio.run(run(parser.parse_args()))
    except HostError as e:
        print(f"quorlex_host.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
