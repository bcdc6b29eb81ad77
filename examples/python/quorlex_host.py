#!/usr/bin/python3
"""A host of the Quorlex server in Python with dbus-next (asyncio).

Does an inspection lane's daily dynamometer job: connects the dynamometer, runs the
parasitic-loss test, saves the losses it found into the controller, runs the coastdown
check with them and prints its results. The stage and the roll speed are printed as
each test goes. Exit status 0 only when every step succeeded; Ctrl-C stops a running
test, waits until the rolls are at rest and exits 1. The first call starts the server
through the bus when it is not running.

    python3 quorlex_host.py [--port N] [--system] [--high TOP BOTTOM HP]
                            [--low TOP BOTTOM HP | --no-low]
"""
import argparse
import asyncio
import signal
import sys
import time

from dbus_next import BusType, Message, MessageType
from dbus_next.aio import MessageBus

SERVICE = "Quorlex.clsMahaInterface"
FACTORY_PATH = "/Quorlex"
FACTORY_INTERFACE = "Quorlex.ClassFactory"
MAHA_INTERFACE = "Quorlex._clsMahaInterface"
INSTANCE_INTERFACE = "Quorlex.Instance"

WIZARD_PATH = "/Quorlex/Wizard"
WIZARD_INTERFACE = "Quorlex.Wizard"
CALIBRATION_RUNNING = 1

# QEDRATestIndeces and QEDRALTCSIndeces.
TEST_PARASITICS = 2
TEST_COASTDOWN = 3
TEST_NAMES = {1: "warm-up", 2: "parasitic-loss test", 3: "coastdown check", 4: "constant-target test",
              5: "ASM test", 6: "vehicle simulation"}
COMPLETION = {0: "not run", 1: "in progress", 2: "aborted", 3: "completed"}
COMPLETED = 3

# The parasitic-loss test's five speed windows (high, low), timed in this order in one
# coast from above 32 mph; the controller's own table.
PARASITIC_WINDOWS = [(30, 26), (25, 21), (20, 16), (15, 11), (10, 6)]
PARASITIC_HOLD_MPH = 32.0
# The coastdown holds each window's top speed plus this before its loaded coast.
COASTDOWN_HOLD_MARGIN_MPH = 2.0
# A low-window load of -55 hp tells the server to skip the low window.
NO_LOW_WINDOW_HP = -55.0
AT_REST_MPH = 0.5
POLL_SECONDS = 0.25
PROGRESS_EVERY_SECONDS = 2.0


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

    async def require(self, member, signature="", *args):
        """Calls a member returning a QEDRAErrorConstants value; anything but 0 is a failure."""
        status = await self.call(member, signature, *args)
        if status != 0:
            text = await self.call("ErrorConstantToString", "i", status)
            raise HostError(f"{member} returned {status}: {text}")

    async def release(self):
        await self.call("Release", interface=INSTANCE_INTERFACE)


async def create_instance(bus):
    reply = await bus.call(Message(destination=SERVICE, path=FACTORY_PATH, interface=FACTORY_INTERFACE,
                                   member="CreateInstance"))
    if reply.message_type == MessageType.ERROR:
        raise HostError(f"CreateInstance: {reply.error_name}: {reply.body[0] if reply.body else ''}")
    return Maha(bus, reply.body[0])


class Stages:
    """What a test is doing, told from the roll speed: the server reports only which
    test runs, so the host follows the test's known course. Each stage after the first
    is entered when its condition on the speed holds; stages are only ever passed forward."""

    def __init__(self, stages):
        # stages: [(name, enter(speed, peak, trough) -> bool)], the first entered at the
        # start; peak and trough are the highest and lowest speed seen in the stage.
        self.stages = stages
        self.index = 0
        self.peak = self.trough = None

    def name(self):
        return self.stages[self.index][0]

    def follow(self, speed):
        """Moves on as far as the speed allows; True when the stage changed."""
        self.peak = speed if self.peak is None else max(self.peak, speed)
        self.trough = speed if self.trough is None else min(self.trough, speed)
        changed = False
        while self.index + 1 < len(self.stages) and self.stages[self.index + 1][1](speed, self.peak, self.trough):
            self.index += 1
            self.peak = self.trough = speed
            changed = True
        return changed


def falling(speed, peak, trough):
    return speed < peak - 0.5


def rising_again(speed, peak, trough):
    # At rest, or already driven again (a short rest can fall between two polls).
    return speed < AT_REST_MPH or speed > trough + 0.5


def parasitic_stages():
    stages = [("spinning up", None),
              (f"holding above {PARASITIC_HOLD_MPH:.0f} mph", lambda v, p, t: v >= PARASITIC_HOLD_MPH),
              ("coasting", falling)]
    for high, low in PARASITIC_WINDOWS:
        stages.append((f"coasting, timing {high}-{low} mph", lambda v, p, t, h=high: v <= h))
        stages.append(("coasting", lambda v, p, t, lo=low: v < lo))
    stages[-1] = ("braking to rest", stages[-1][1])
    return stages


def coastdown_stages(windows):
    stages = []
    for name, top, bottom, _ in windows:
        hold = top + COASTDOWN_HOLD_MARGIN_MPH
        stages += [(f"{name} window: spinning up", rising_again),
                   (f"{name} window: holding above {hold:.1f} mph", lambda v, p, t, h=hold: v >= h),
                   (f"{name} window: loaded coast", falling),
                   (f"{name} window: timing {top:.1f}-{bottom:.1f} mph", lambda v, p, t, s=top: v <= s),
                   (f"{name} window: braking to rest", lambda v, p, t, b=bottom: v < b - 1.0)]
    # The first pass starts at once.
    stages[0] = (stages[0][0], None)
    return stages


async def running_work(maha):
    """The test (CurTest) or calibration (the wizard's CompletionStatus 1) that runs, or None."""
    test = await maha.call("CurTest")
    if test != 0:
        return f"the {TEST_NAMES.get(test, f'test {test}')} (CurTest {test})"
    reply = await maha.bus.call(Message(destination=SERVICE, path=WIZARD_PATH, interface="org.freedesktop.DBus.Properties",
                                        member="GetAll", signature="s", body=[WIZARD_INTERFACE]))
    if reply.message_type == MessageType.METHOD_RETURN:
        wizard = reply.body[0]
        if wizard["CompletionStatus"].value == CALIBRATION_RUNNING:
            return f"the {wizard['Caption'].value or 'calibration'}"
    return None


async def run_test(maha, title, index, stages, stop):
    """Starts a test and follows it until the server ends it; True when it completed."""
    if stop.is_set():
        return False
    # Nothing was started here yet: what runs is another host's, and is left alone.
    running = await running_work(maha)
    if running:
        raise HostError(f"another host's work is running: {running}; no {title} is started while it runs")
    await maha.require("StartTest", "i", index)
    print(f"{title}: started", flush=True)
    started = time.monotonic()
    shown = 0.0
    stopping = False
    while await maha.call("CurTest") == index:
        if stop.is_set() and not stopping:
            stopping = True
            print(f"{title}: stopping, waiting for the rolls to come to rest", flush=True)
            await maha.require("StopTest")
        speed = await maha.call("PrimarySpeedMPH")
        now = time.monotonic()
        if (stages.follow(speed) and not stopping) or now - shown >= PROGRESS_EVERY_SECONDS:
            state = "stopping" if stopping else stages.name()
            print(f"{title}: {now - started:6.1f} s  {state:<40} {speed:5.1f} mph", flush=True)
            shown = now
        await asyncio.sleep(POLL_SECONDS)
    status = await maha.call("LastTestCompletionStatus")
    print(f"{title}: {COMPLETION.get(status, status)} after {time.monotonic() - started:.1f} s", flush=True)
    return status == COMPLETED


def torque_hp_constant(roll_diameter_inches):
    """Torque in ft-lb = horsepower x K / mph at the roll surface, K from the roll diameter
    as the server derives it."""
    return roll_diameter_inches * 989978.64876768 / 63360


async def print_parasitic_results(maha):
    k = torque_hp_constant(await maha.call("RollDiameter"))
    a = await maha.call("TWDTorqueVsMPHCurveA")
    b = await maha.call("TWDTorqueVsMPHCurveB")
    c = await maha.call("TWDTorqueVsMPHCurveC")
    print("Parasitic losses:")
    for mph in (15, 25):
        # GetParasiticsAtSpeed(TheSpeed, TWDRawPara, FWDRawPara, TWDUnseenPara, FWDUnseenPara):
        # the by-reference values come back after the result.
        status, _, _, torque, _ = await maha.call("GetParasiticsAtSpeed", "d", float(mph))
        if status != 0:
            raise HostError(f"GetParasiticsAtSpeed returned {status}")
        print(f"  at {mph} mph: {torque * mph / k:.3f} hp ({torque:.3f} ft-lb)")
    print(f"  loss torque curve: {a:.6g} + {b:.6g} v + {c:.6g} v^2 ft-lb (v in mph)", flush=True)


async def print_coastdown_results(maha, windows):
    print("Coastdown results:")
    for (name, top, bottom, hp), record in zip(windows, ("CDTestTopWindow", "CDTestBottomWindow")):
        if not await maha.call(record + "Run"):
            raise HostError(f"the {name} window did not run")
        calculated = await maha.call(record + "CalcTime")
        actual = await maha.call(record + "ActualTime")
        delta = actual - calculated
        percent = abs(delta * 100 / calculated) if calculated else 0.0
        print(f"  {name} window {top:.1f}-{bottom:.1f} mph at {hp:.2f} hp: calculated {calculated:.2f} s, "
              f"actual {actual:.2f} s, delta {delta:+.3f} s ({percent:.2f} %)", flush=True)


async def run(args, stop):
    bus = await MessageBus(bus_type=BusType.SYSTEM if args.system else BusType.SESSION).connect()
    maha = await create_instance(bus)
    print(f"Instance {maha.path}")
    try:
        # Another host's connection is used as it stands and left open: closing it would
        # end that host's test or calibration.
        made_here = not await maha.call("Connected")
        if made_here:
            # Init(BeActive As Boolean, SerialPort As Integer, BaudRate As Long, Parity As String)
            await maha.call("Init", "bnis", True, args.port, 9600, "N")
            if not await maha.call("Connect"):
                raise HostError(f"Connect returned False: no dynamometer answered on COM{args.port}")
            print(f"Connected on COM{args.port}")
        else:
            print("Using the connection another host made")
        print(f"SlaveVersion = {await maha.call('SlaveVersion'):.2f}")
        print(f"RollDiameter = {await maha.call('RollDiameter'):.3f} in")
        print(f"TWDEquivalentWeight = {await maha.call('TWDEquivalentWeight'):.0f} lb", flush=True)
        try:
            ok = await job(maha, args, stop)
        finally:
            if made_here:
                await maha.call("DisConnect")
                print("Disconnected")
    finally:
        await maha.release()
        bus.disconnect()
    return ok


async def job(maha, args, stop):
    # Parameters after Connect: the first Connect sets every test's defaults.
    await maha.require("SetParasiticsTestParameters", "dd", 30.0, 10.0)
    if not await run_test(maha, "parasitics", TEST_PARASITICS, Stages(parasitic_stages()), stop):
        return False
    await print_parasitic_results(maha)

    # SaveCalibrationToFLASH writes the losses the test left in the server into the
    # controller, which then compensates its regulators with them.
    await maha.require("SaveCalibrationToFLASH")
    print("Losses saved to the controller", flush=True)
    if stop.is_set():
        return False

    low = args.low if not args.no_low else (20.0, 10.0, NO_LOW_WINDOW_HP)
    await maha.require("SetCoastdownTestParameters", "dddddd", *args.high, *low)
    windows = [("high", *args.high)] + ([] if args.no_low else [("low", *args.low)])
    if not await run_test(maha, "coastdown", TEST_COASTDOWN, Stages(coastdown_stages(windows)), stop):
        return False
    await print_coastdown_results(maha, windows)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=1, help="serial port number given to Init")
    parser.add_argument("--system", action="store_true", help="use the system bus")
    parser.add_argument("--high", nargs=3, type=float, default=[30.0, 20.0, 8.0], metavar=("TOP", "BOTTOM", "HP"),
                        help="coastdown high window: speeds in mph and load in hp (default 30 20 8)")
    parser.add_argument("--low", nargs=3, type=float, default=[20.0, 10.0, 12.0], metavar=("TOP", "BOTTOM", "HP"),
                        help="coastdown low window (default 20 10 12)")
    parser.add_argument("--no-low", action="store_true", help="run the coastdown's high window only")
    args = parser.parse_args()
    for name in ("high", "low"):
        top, bottom, hp = getattr(args, name)
        if not (top > bottom > 0 and hp > 0):
            parser.error(f"--{name}: a window is TOP BOTTOM HP with TOP > BOTTOM > 0 and HP > 0")

    async def main_task():
        stop = asyncio.Event()
        loop = asyncio.get_running_loop()
        for s in (signal.SIGINT, signal.SIGTERM):
            loop.add_signal_handler(s, stop.set)
        return await run(args, stop)

    try:
        ok = asyncio.run(main_task())
    except HostError as e:
        print(f"quorlex_host.py: {e}", file=sys.stderr)
        return 1
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
