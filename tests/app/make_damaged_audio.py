#!/usr/bin/python3
"""Writes audio files of every container the reader knows into the folder given: sound files made by sox
and lame, and copies damaged by hand the way an outside check damaged them. The names tell the cases."""
import os
import random
import struct
import subprocess
import sys

out = sys.argv[1]
rng = random.Random(40)
noise = bytes(rng.getrandbits(8) for _ in range(100000))


def path(name):
    return os.path.join(out, name)


def write(name, data):
    with open(path(name), 'wb') as f:
        f.write(data)


def read(name):
    with open(path(name), 'rb') as f:
        return bytearray(f.read())


def sox(name, *options):
    subprocess.run(['sox', '-D', '-r', '22050', '-n', *options, path(name), 'synth', '0.6', 'sine', '440'],
                   check=True)


def chunk(name, data):
    return name + struct.pack('<I', len(data)) + data + (b'\0' if len(data) & 1 else b'')


def riff(*chunks):
    body = b'WAVE' + b''.join(chunks)
    return b'RIFF' + struct.pack('<I', len(body)) + body


# Sound files of every container, as their tools make them.
sox('good.wav', '-b', '16')
sox('good.aiff', '-b', '16')
sox('good.aifc', '-b', '16', '-t', 'aifc')
sox('good.au', '-b', '16')
sox('good.snd', '-e', 'u-law')
sox('good.sf', '-b', '16')
sox('ima.wav', '-e', 'ima-adpcm')
subprocess.run(['sh', '-c', 'sox -D -r 22050 -n -b 16 -t wav - synth 0.6 sine 440 | lame --quiet - "$0"',
                path('good.mp3')], check=True)

# WAV: MPEG format tag over noise (and the same noise as a bare MPEG file), IMA ADPCM of 0 samples a block
# and of a block of 65535 bytes, MS ADPCM claiming 65535 coefficients over blocks whose predictor numbers
# name none, a text renamed, a fact chunk claiming 2^32 - 16 samples of a good IMA file.
write('tag55.wav', riff(chunk(b'fmt ', struct.pack('<HHIIHH', 0x55, 1, 22050, 4000, 1, 0)), chunk(b'data', noise)))
write('noise.mp3', noise)


def ima(samples_per_block, align):
    fmt = struct.pack('<HHIIHHHH', 0x11, 1, 22050, 11100, align, 4, 2, samples_per_block)
    return riff(chunk(b'fmt ', fmt), chunk(b'fact', struct.pack('<I', 20000)), chunk(b'data', noise[:10240]))


write('ima-no-samples.wav', ima(0, 256))
write('ima-align-65535.wav', ima(505, 65535))
coefficients = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232)]
ms = struct.pack('<HHIIHHHHH', 2, 1, 22050, 11100, 256, 4, 4 + 4 * len(coefficients), 500, 0xFFFF)
ms += b''.join(struct.pack('<hh', *c) for c in coefficients)
write('ms-coefficients.wav', riff(chunk(b'fmt ', ms), chunk(b'data', b'\xff' * 10240)))
write('text.wav', b'These are notes, not sound.\n')
fact = read('ima.wav')
at = fact.find(b'fact')
fact[at + 8:at + 12] = struct.pack('<I', 0xFFFFFFF0)
write('fact-huge.wav', fact)

# AIFF: no "SSND" chunk, an "SSND" offset of 2^31 - 16, a "COMM" of the AIFF-C counting 1000 frames more
# than there are.
aiff = read('good.aiff')
at = aiff.find(b'SSND')
write('no-ssnd.aiff', aiff[:at])
aiff[at + 8:at + 12] = struct.pack('>I', 0x7FFFFFF0)
write('ssnd-offset.aiff', aiff)
aifc = read('good.aifc')
at = aifc.find(b'COMM')
aifc[at + 10:at + 14] = struct.pack('>I', struct.unpack('>I', aifc[at + 10:at + 14])[0] + 1000)
write('short.aifc', aifc)

# AU/SND: the data offset past the end, 65535 channels.
au = read('good.au')
past = bytearray(au)
past[4:8] = struct.pack('>I', len(au) + 1000)
write('offset-past-end.au', past)
wide = bytearray(au)
wide[20:24] = struct.pack('>I', 65535)
write('channels-65535.au', wide)

# IRCAM: its 16-byte header alone, a rate that is not a number.
write('header-alone.sf', struct.pack('<Ifii', 0x0001A364, 22050.0, 1, 2))
write('rate-nan.sf', struct.pack('<Ifii', 0x0001A364, float('nan'), 1, 2) + bytes(1008) + noise[:4000])

# Formats whose 16-bit samples no WAV header can hold (a byte rate past 32 bits, a frame past 65535
# bytes), though their own 8-bit form fits: one verdict everywhere, not a text per road.
def wav8(rate, channels, frames):
    fmt = struct.pack('<HHIIHH', 1, channels, rate, (rate * channels) & 0xFFFFFFFF, channels, 8)
    return riff(chunk(b'fmt ', fmt), chunk(b'data', bytes(range(256)) * (channels * frames // 256) +
                                           bytes(channels * frames % 256)))


write('rate-4294967295.wav', wav8(0xFFFFFFFF, 1, 20000))
write('channels-65535.wav', wav8(8000, 65535, 4))


def au8(rate, channels, frames):
    return b'.snd' + struct.pack('>IIIII', 24, channels * frames, 2, rate, channels) + noise[:channels * frames]


write('rate-4294967295.au', au8(0xFFFFFFFF, 1, 20000))
write('channels-40000.au', au8(8000, 40000, 2))

# Rates no one records at, which resample to hours (1 Hz) or no header holds.
write('rate-1.wav', wav8(1, 1, 300))
write('rate-999.au', au8(999, 1, 2000))
write('rate-800000.wav', wav8(800000, 1, 20000))
