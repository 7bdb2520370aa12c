#!/usr/bin/python3
"""The note network's speed on ten minutes of ensemble music, ours beside the basic-pitch package's own.

  network_speed.py BENCH_NETWORK [--seconds 600] [--workers 1] [--kernels avx512,avx2,plain]
                   [--transcribe RZ_TRANSCRIBE]

Writes a MIDI file of four General MIDI voices (piano chords, a bass line, sustained strings, a flute
melody) from a fixed seed, renders it with fluidsynth (tests/support/music_material.py) into a WAV file kept
in /tmp, runs bench_network on it (one worker: seconds of audio per CPU-second), then, when Node and the
package are installed (tools/network-reference/make-reference.sh installs them), the package's own
evaluateModel on its WebAssembly backend with one thread on the same file, and prints both figures and
their ratio. With --kernels, ours runs once on each of the instruction sets named (RZ_NETWORK_KERNELS;
a set the processor lacks falls back to the next one down, as the program does), the first set named
being the one compared with the package. With --transcribe, the whole road too: rz-transcribe --method 6
with one worker and its defaults (refined notes, pitch bends and the beat tracker on) over the same file,
three runs, its CPU time from its start to its exit (reading the file, the network, the notes, the beats,
writing the MIDI file); and its start-up: the CPU time of a run over a tenth of a second of sound, the
median and the least of 15 runs. These runs keep the network's layout cache in a folder of their own (XDG_CACHE_HOME).
"""
import argparse
import os
import statistics
import random
import re
import subprocess
import sys

import mido

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
from music_material import render  # noqa: E402

REFERENCE = os.path.join(HERE, "..", "..", "tools", "network-reference")


def ensemble_midi(path, seconds):
    rng = random.Random(47)
    events = []  # (seconds, channel, note, velocity); velocity 0 ends a note
    scale = [0, 2, 4, 5, 7, 9, 11]
    t = 0.5
    while t < seconds - 2.5:
        root = 48 + rng.choice([0, 5, 7, 9, 2])
        for interval in (0, 4, 7):
            events += [(t, 0, root + interval, 70), (t + 1.9, 0, root + interval, 0)]
        for beat in range(4):
            bass = root - 24 + (12 if beat == 2 else 0)
            events += [(t + beat * 0.5, 1, bass, 95), (t + beat * 0.5 + 0.45, 1, bass, 0)]
        events += [(t, 2, root + 12, 60), (t + 2.0, 2, root + 12, 0)]
        for step in range(rng.choice([4, 8])):
            length = 2.0 / 8 if step >= 4 or rng.random() < 0.5 else 0.5
            start = t + step * length
            if start + length > t + 2.0:
                break
            note = 72 + rng.choice(scale) + rng.choice([0, 12])
            events += [(start, 3, note, 90), (start + length * 0.9, 3, note, 0)]
        t += 2.0
    midi = mido.MidiFile(ticks_per_beat=480)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    for channel, program in enumerate((0, 33, 48, 73)):
        track.append(mido.Message("program_change", channel=channel, program=program, time=0))
    now = 0
    for when, channel, note, velocity in sorted(events, key=lambda e: (e[0], e[3] > 0)):
        tick = round(when * 960)
        kind = "note_on" if velocity else "note_off"
        track.append(mido.Message(kind, channel=channel, note=note, velocity=velocity, time=tick - now))
        now = tick
    midi.save(path)


def child_cpu(command, extra_env):
    """The user and system CPU seconds of a command run to its end."""
    env = dict(os.environ)
    env.update(extra_env)
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise SystemExit("%s failed" % command[0])
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench_network")
    parser.add_argument("--seconds", type=int, default=600)
    parser.add_argument("--workers", type=int, default=1)
    parser.add_argument("--kernels", default="", help="comma-separated instruction sets to run ours on")
    parser.add_argument("--transcribe", default="", help="rz-transcribe, to time the whole road as well")
    args = parser.parse_args()
    folder = "/tmp/rz-bench-network"
    os.makedirs(folder, exist_ok=True)
    wav = os.path.join(folder, "ensemble-%d.wav" % args.seconds)
    if not os.path.exists(wav):
        mid = os.path.join(folder, "ensemble-%d.mid" % args.seconds)
        ensemble_midi(mid, args.seconds)
        render(mid, wav)
    # CPU-seconds grow on a busy machine too (shared caches and cores), so the load goes with the figures.
    print("machine: %d cores, load average %.1f %.1f %.1f" % ((os.cpu_count(),) + os.getloadavg()))
    our_speed = None
    for kernels in args.kernels.split(",") if args.kernels else [""]:
        env = dict(os.environ)
        if kernels:
            env["RZ_NETWORK_KERNELS"] = kernels
        ours = subprocess.run([args.bench_network, wav, str(args.workers)], check=True, capture_output=True,
                              text=True, env=env).stdout
        print("ours:    " + ours.strip())
        if our_speed is None:
            our_speed = float(re.search(r"x_realtime_per_cpu_s ([\d.]+)", ours).group(1))
    if args.transcribe:
        # The network's laid-out weights are kept in the user's cache for the next run of the same model
        # files; other builds' runs on a shared machine would write theirs over it between these runs, so
        # these have a cache of their own (the first run writes it, as a user's first run does).
        alone = {"RZ_ANALYSIS_WORKERS": "1", "XDG_CACHE_HOME": os.path.join(folder, "cache")}
        road = [child_cpu([args.transcribe, wav, os.path.join(folder, "road.mid"), "--method", "6"], alone)
                for _ in range(3)]
        tiny = os.path.join(folder, "tenth.wav")
        subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", tiny, "synth", "0.1", "sine", "440"],
                       check=True)
        start = [child_cpu([args.transcribe, tiny, os.path.join(folder, "tenth.mid"), "--method", "6"], alone)
                 for _ in range(15)]
        print("road:    rz-transcribe --method 6, bends and beats on, one worker: cpu_s %s x_realtime_per_cpu_s %s" % (
            " ".join("%.3f" % c for c in road), " ".join("%.1f" % (args.seconds / c) for c in road)))
        # On a busy machine a run's CPU time grows with the others' use of caches and cores: the least of
        # the runs is the nearest to what a run costs alone.
        print("start:   rz-transcribe over 0.1 s: cpu_s median %.3f least %.3f (%s)" % (
            statistics.median(start), min(start), " ".join("%.3f" % c for c in start)))
    if not os.path.isdir(os.path.join(REFERENCE, "node_modules", "@spotify", "basic-pitch")):
        print("package: not installed (tools/network-reference/make-reference.sh installs it)")
        return
    theirs = subprocess.run(["node", os.path.join(REFERENCE, "reference.js"), "bench", wav], check=True,
                            capture_output=True, text=True).stdout
    line = [l for l in theirs.splitlines() if l.startswith("audio_s")][0]
    audio, cpu = (float(x) for x in re.search(r"audio_s ([\d.]+) cpu_s ([\d.]+)", line).groups())
    print("package: %s x_realtime_per_cpu_s %.1f (WebAssembly, one thread)" % (line, audio / cpu))
    print("ratio:   ours / package = %.1f" % (our_speed / (audio / cpu)))


if __name__ == "__main__":
    main()
