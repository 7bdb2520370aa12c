#!/usr/bin/python3
"""make_vibrato_tone.py OUT.wav [KEY DEPTH RATE]: a tone of MIDI key KEY (default 67) whose pitch swings
DEPTH cents (default 30) each way at RATE Hz (default 5.5), from 0.3 s for 2.5 s, with a few harmonics,
then 0.5 s of silence; 16-bit mono at 22050 Hz."""
import sys
import wave

import numpy as np

RATE = 22050
out = sys.argv[1]
key = float(sys.argv[2]) if len(sys.argv) > 2 else 67.0
depth = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
swing = float(sys.argv[4]) if len(sys.argv) > 4 else 5.5

start, length, total = 0.3, 2.5, 3.3
t = np.arange(int(length * RATE)) / RATE
pitch = key + depth / 100.0 * np.sin(2 * np.pi * swing * t)
phase = 2 * np.pi * np.cumsum(440.0 * 2 ** ((pitch - 69) / 12)) / RATE
tone = sum(a * np.sin((h + 1) * phase) for h, a in enumerate((1, 0.5, 0.3, 0.2, 0.1)))
fade = int(0.01 * RATE)
envelope = np.ones_like(t)
envelope[:fade] = np.linspace(0, 1, fade)
envelope[-fade:] = np.linspace(1, 0, fade)
x = np.zeros(int(total * RATE))
x[int(start * RATE):int(start * RATE) + len(t)] = 0.3 * tone * envelope
with wave.open(out, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    w.writeframes((np.clip(x, -1, 1) * 32767).astype("<i2").tobytes())
