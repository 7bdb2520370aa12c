#!/usr/bin/python3
"""Listens to a WAV file the embedded synthesizer rendered, independently of the program.

  synth_listen.py WAV onset MS               the onset near MS: the first millisecond within 40 ms of it
                                             whose peak reaches a quarter of the loudest one up to 150 ms
                                             after it (the sound before it must have died away)
  synth_listen.py WAV pitches FROM_MS LEN_MS N the N lowest spectral peaks above 50 Hz of the stretch that
                                             reach a fifth of its strongest, in Hz (Hann window, zero-
                                             padded, parabolic peaks): the fundamentals of what sounds
  synth_listen.py WAV level FROM_MS TO_MS    the largest absolute sample of the stretch (of 32767)
  synth_listen.py WAV sustain FROM_MS LEN_MS the RMS of the stretch's last fifth over that of its first
  synth_listen.py WAV centroid FROM_MS LEN_MS the spectral centroid of the stretch in Hz
  synth_listen.py WAV length                 the length of the file in ms

Every answer is printed as one line of numbers. Several questions about one file go in one run, each after a
lone "+" (WAV onset 100 + level 0 98 + length), and their answers come one a line in their order: the file and
numpy are read once.
"""
import sys
import wave

import numpy as np


def read(path):
    with wave.open(path) as w:
        rate = w.getframerate()
        channels = w.getnchannels()
        assert w.getsampwidth() == 2
        x = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(np.float64)
    return x.reshape(-1, channels).mean(axis=1), rate


def stretch(x, rate, from_ms, len_ms):
    a = int(round(from_ms * rate / 1000.0))
    b = int(round((from_ms + len_ms) * rate / 1000.0))
    return x[max(a, 0):max(b, 0)]


def per_ms_peaks(x, rate):
    hop = rate // 1000
    n = len(x) // hop
    return np.abs(x[:n * hop]).reshape(n, hop).max(axis=1)


def onset(x, rate, ms):
    env = per_ms_peaks(x, rate)
    lo, hi = max(int(ms) - 40, 0), min(int(ms) + 40, len(env))
    loudest = env[lo:min(int(ms) + 150, len(env))].max()
    for i in range(lo, hi):
        if env[i] >= 0.25 * loudest:
            return i
    return -1


def pitches(x, rate, count):
    n = 1 << 16
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), n))
    found = []
    for i in range(1, len(spectrum) - 1):
        if i * rate / n > 50 and spectrum[i] > spectrum[i - 1] and spectrum[i] >= spectrum[i + 1]:
            a, b, c = np.log(spectrum[i - 1] + 1e-12), np.log(spectrum[i] + 1e-12), np.log(spectrum[i + 1] + 1e-12)
            shift = 0.5 * (a - c) / (a - 2 * b + c) if (a - 2 * b + c) != 0 else 0.0
            found.append(((i + shift) * rate / n, spectrum[i]))
    strongest = max(m for _, m in found)
    return [f for f, m in found if m >= strongest / 5][:count]


def main():
    x, rate = read(sys.argv[1])
    question = []
    for word in sys.argv[2:] + ['+']:
        if word != '+':
            question.append(word)
        elif question:
            answer(x, rate, question[0], [float(a) for a in question[1:]])
            question = []


def answer(x, rate, what, args):
    if what == 'onset':
        print(onset(x, rate, args[0]))
    elif what == 'pitches':
        print(' '.join('%.2f' % f for f in pitches(stretch(x, rate, args[0], args[1]), rate, int(args[2]))))
    elif what == 'level':
        s = stretch(x, rate, args[0], args[1] - args[0])
        print('%.1f' % (np.abs(s).max() if len(s) else 0.0))
    elif what == 'sustain':
        s = stretch(x, rate, args[0], args[1])
        fifth = len(s) // 5
        rms = lambda part: np.sqrt(np.mean(part ** 2)) + 1e-12
        print('%.3f' % (rms(s[-fifth:]) / rms(s[:fifth])))
    elif what == 'length':
        print('%.2f' % (len(x) * 1000.0 / rate))
    elif what == 'centroid':
        s = stretch(x, rate, args[0], args[1])
        spectrum = np.abs(np.fft.rfft(s * np.hanning(len(s))))
        frequencies = np.fft.rfftfreq(len(s), 1.0 / rate)
        print('%.1f' % ((spectrum * frequencies).sum() / spectrum.sum()))
    else:
        sys.exit('unknown question ' + what)


if __name__ == '__main__':
    main()
