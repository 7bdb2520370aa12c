#!/usr/bin/python3
"""Writes small FLAC files by hand: a stream information block with any rate and any stated sample count,
then frames of one constant value each (a handful of bytes that decode to up to 65536 samples).

    forge_flac.py OUT RATE FRAMES BLOCKSIZE [STATED]

RATE is stored in the stream information (the frames take it from there); FRAMES frames of BLOCKSIZE
mono 16-bit samples follow, with alternating values; STATED is the total sample count the header claims
(default: the true one, FRAMES x BLOCKSIZE)."""
import struct
import sys


def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def coded_number(n):
    """The frame number as FLAC codes it, in the way UTF-8 codes a character."""
    if n < 0x80:
        return bytes([n])
    for length, limit in ((2, 1 << 11), (3, 1 << 16), (4, 1 << 21), (5, 1 << 26), (6, 1 << 31)):
        if n < limit:
            tail = [0x80 | ((n >> (6 * i)) & 0x3F) for i in range(length - 1)][::-1]
            head = ((0xFF << (8 - length)) & 0xFF) | (n >> (6 * (length - 1)))
            return bytes([head] + tail)
    raise ValueError(n)


def stream_information(rate, blocksize, total):
    bits = (rate << 44) | (0 << 41) | (15 << 36) | total  # mono, 16 bits
    return struct.pack(">HH", blocksize, blocksize) + b"\0" * 6 + bits.to_bytes(8, "big") + b"\0" * 16


def frame(number, blocksize, value):
    # Sync and fixed block sizes; the block size in 16 bits after the number; the rate from the stream
    # information; mono; 16-bit samples.
    header = bytes([0xFF, 0xF8, 0x70, 0x08]) + coded_number(number) + struct.pack(">H", blocksize - 1)
    header += bytes([crc8(header)])
    body = header + b"\0" + struct.pack(">h", value)  # one constant subframe
    return body + struct.pack(">H", crc16(body))


def forge(rate, frames, blocksize, stated=None):
    total = frames * blocksize if stated is None else stated
    info = stream_information(rate, blocksize, total)
    out = b"fLaC" + bytes([0x80]) + len(info).to_bytes(3, "big") + info
    for n in range(frames):
        out += frame(n, blocksize, 1000 if n % 2 else -1000)
    return out


if __name__ == "__main__":
    args = sys.argv[1:]
    data = forge(int(args[1]), int(args[2]), int(args[3]), int(args[4]) if len(args) > 4 else None)
    with open(args[0], "wb") as f:
        f.write(data)
