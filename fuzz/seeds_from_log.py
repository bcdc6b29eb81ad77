#!/usr/bin/env python3
"""Seeds for the fuzz targets from a server log written with RawCom on: the frames the
server sent (SCOMMPUT) and the replies it took in (CheckMahaCmdSts), each written as
the input its target reads. Usage: fuzz/seeds_from_log.py LOG CORPUS_FOLDER"""
import hashlib
import pathlib
import re
import struct
import sys

ALPHABET = b"0123456789ABCDEFGHIJKLMNOPQRSTUVXYab"
# The commands response_fuzz picks from, in its order.
RESPONSE_COMMANDS = b"DCEF5J"

sent = re.compile(r"SCOMMPUT-Cnt:\d+ Dat:\[([0-9A-F ]*)\]")
taken = re.compile(r"CheckMahaCmdSts-Sts:(\S+) Cnt:\d+ Dat:\[([0-9A-F ]*)\]")


def hexbytes(text):
    return bytes(int(h, 16) for h in text.split())


def write(corpus, target, data, seen):
    key = (target, data)
    if key in seen or not data:
        return
    seen.add(key)
    folder = pathlib.Path(corpus) / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / ("log-" + hashlib.sha1(data).hexdigest()[:16])).write_bytes(data)


def command_frame_input(frame):
    """B4 11 cmd [nnn [=value...]] as command_frame_fuzz's fields."""
    if len(frame) < 3 or frame[2] not in ALPHABET:
        return None
    command = frame[2]
    var, value = 0, 0.0
    if chr(command) in "EF" and len(frame) >= 6 and frame[3:6].isdigit():
        var = int(frame[3:6]) % 256
        if chr(command) == "F":
            text = frame[7:].split(b"\r")[0].split(b" ")[0]
            try:
                value = float(text)
            except ValueError:
                value = 0.0
    return bytes([ALPHABET.index(command), var]) + struct.pack("<f", value) + struct.pack("<f", 133.67) + b"\x01"


def main(log, corpus):
    seen = set()
    last_frame = None
    for line in open(log, encoding="latin-1"):
        m = sent.search(line)
        if m:
            last_frame = hexbytes(m.group(1))
            seed = command_frame_input(last_frame)
            if seed:
                write(corpus, "command_frame_fuzz", seed, seen)
            continue
        m = taken.search(line)
        if not m or last_frame is None or len(last_frame) < 3:
            continue
        reply = hexbytes(m.group(2))
        command = last_frame[2]
        if command == ord("D"):
            write(corpus, "status_parser_fuzz", reply, seen)
        elif command in (ord("C"), ord("E")):
            write(corpus, "variable_parser_fuzz", reply, seen)
        if command in RESPONSE_COMMANDS and len(reply) < 64:
            var = int(last_frame[3:6]) % 256 if chr(command) in "EF" and last_frame[3:6].isdigit() else 0
            # pick, variable, then the reply as one chunk of bytes arriving one by one
            write(corpus, "response_fuzz", bytes([RESPONSE_COMMANDS.index(command), var, len(reply) << 2]) + reply, seen)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
