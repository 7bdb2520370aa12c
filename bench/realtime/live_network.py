#!/usr/bin/python3
"""The note network on the live road: rendered piano pieces (live_network_input.py) played by rz-live through
the "Virtual WAV Source" into the real-time engine at real-time pace, at each delay setting, quiet and with
busy loops on the same cores. For each: the delay from each true onset to its note-on (median, 95th
percentile, maximum), the onset F1 (mir_eval, 50 ms, pitch within 50 cents) of the recorded live notes
against the truth and against the offline network's notes of the same file (rz-transcribe --method 6), the
share of one core of the whole live process, and the input lost. Peer in the same run: aubionotes (aubio-tools)
on the same files, its onset F1 against the truth and its CPU share. Then, quiet, at each delay, the pitch
bends (live_bends.py): how far the live bends, in the recording and on the MIDI output, lie from the offline
network's, on the pieces and on tones that glide and swing, and for those tones how far each lies from the
pitch played beside the peer aubiopitch's. Packages: those of live_network_input.py and live_bends.py,
python3-mir-eval and aubio-tools.

usage: taskset -c 6-7 bench/realtime/live_network.py BUILD [--seconds S] [--delays 0.25,0.5,1,1.5]
                                                           [--stress N] [--folder DIR]
  BUILD: the build folder whose tools/rz-live and tools/rz-transcribe run.
"""
import argparse
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import mido
import mir_eval
import numpy

import live_bends

HERE = os.path.dirname(os.path.abspath(__file__))


def midi_notes(path):
    """Onset intervals (s) and pitches (Hz) of every note of a MIDI file."""
    open_notes, intervals, pitches = {}, [], []
    now = 0.0
    for m in mido.MidiFile(path):
        now += m.time
        if m.type == "note_on" and m.velocity > 0:
            open_notes.setdefault((m.channel, m.note), []).append(now)
        elif m.type in ("note_on", "note_off") and open_notes.get((m.channel, m.note)):
            start = open_notes[(m.channel, m.note)].pop(0)
            intervals.append((start, max(now, start + 0.01)))
            pitches.append(440.0 * 2 ** ((m.note - 69) / 12))
    return numpy.array(intervals).reshape(-1, 2), numpy.array(pitches)


def onset_f1(reference, estimate, tolerance=0.05):
    (ri, rp), (ei, ep) = reference, estimate
    if len(ri) == 0 or len(ei) == 0:
        return 0.0
    return mir_eval.transcription.precision_recall_f1_overlap(ri, rp, ei, ep, offset_ratio=None,
                                                              onset_tolerance=tolerance)[2]


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run_live(build, wav, out, delay, options=()):
    """rz-live's notes: (onset, note-on, key) lines, its lost input (ms) and the share of one core."""
    cpu0, wall0 = children_cpu(), time.monotonic()
    done = subprocess.run([os.path.join(build, "tools", "rz-live"), wav, out, "--delay", str(delay), *options],
                          capture_output=True, text=True, env=dict(os.environ, LANGUAGE="en", LANG="C.UTF-8"))
    cpu, wall = children_cpu() - cpu0, time.monotonic() - wall0
    if done.returncode != 0:
        sys.exit(f"rz-live failed: {done.stderr}")
    ons = []
    for line in done.stdout.splitlines()[1:]:
        parts = line.split()
        if len(parts) == 4 and parts[1] != "-":
            ons.append((float(parts[0]), float(parts[1]), int(parts[3])))
    lost = re.search(r"input lost (\d+) ms", done.stderr)
    return ons, (int(lost.group(1)) if lost else -1), cpu / wall


def delays(truth_mid, ons):
    """For each true note: its note-on's time less its onset, where a live note of its key begins within
    50 ms of it (each live note serving one)."""
    truth = []
    now, seen = 0.0, set()
    for m in mido.MidiFile(truth_mid):
        now += m.time
        if m.type == "note_on" and m.velocity > 0:
            truth.append((now, m.note))
    used = [False] * len(ons)
    out = []
    for onset, key in truth:
        for i, (live_onset, on, live_key) in enumerate(ons):
            if not used[i] and live_key == key and abs(live_onset - onset) <= 0.05:
                used[i] = True
                out.append(on - onset)
                break
    return out


def spin():
    while True:
        pass


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--seconds", type=float, default=20)
    p.add_argument("--delays", default="0.25,0.5,0.75,1,1.5")
    p.add_argument("--stress", type=int, default=0)
    p.add_argument("--folder")
    a = p.parse_args()
    folder = a.folder or tempfile.mkdtemp(prefix="rz-live-network-")
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "live_network_input.py"), folder, str(a.seconds)], check=True)
    pieces = [line.split() for line in open(os.path.join(folder, "truth.txt"))]
    print(f"load average at start: {open('/proc/loadavg').read().strip()}; cores allowed: {len(os.sched_getaffinity(0))}")

    # The offline network and the peer, once per piece; the tones for the bends and their offline notes.
    offline, offline_bent, peer = {}, {}, {}
    tones = []
    for name, half, wav, voices in live_bends.make_tones(os.path.join(folder, "tones")):
        base = os.path.splitext(wav)[0]
        tones.append((half, wav, base, voices, live_bends.offline_notes(a.build, wav, base)))
    bends = {}
    for name, half in pieces:
        wav, mid = os.path.join(folder, name + ".wav"), os.path.join(folder, name + ".mid")
        out = os.path.join(folder, name + ".offline.mid")
        subprocess.run([os.path.join(a.build, "tools", "rz-transcribe"), wav, out, "--method", "6"], check=True,
                       capture_output=True)
        offline[name] = midi_notes(out)
        offline_bent[name] = live_bends.midi_file_notes(out)
        cpu0 = children_cpu()
        text = subprocess.run(["aubionotes", "-i", wav], capture_output=True, text=True).stdout
        cpu = children_cpu() - cpu0
        ai, ap = [], []
        for line in text.splitlines():
            parts = line.split()
            if len(parts) == 3:
                ai.append((float(parts[1]), max(float(parts[2]), float(parts[1]) + 0.01)))
                ap.append(440.0 * 2 ** ((float(parts[0]) - 69) / 12))
        length = float(subprocess.run(["soxi", "-D", wav], capture_output=True, text=True).stdout)
        estimate = (numpy.array(ai).reshape(-1, 2), numpy.array(ap))
        # aubionotes reports each onset when its detector found it, some 90 ms after it: also at 150 ms.
        peer[name] = (onset_f1(midi_notes(mid), estimate), onset_f1(midi_notes(mid), estimate, 0.15), cpu / length)

    print("\nonset F1: mir_eval, onsets within 50 ms; delay: true onset to note-on, ms (median / p95 / max)")
    print(f"{'load':8} {'half':9} {'delay s':>7} {'F1 truth':>9} {'F1 offline':>10} {'offline F1 truth':>16} "
          f"{'delay median/p95/max':>22} {'cpu':>7} {'lost ms':>8}")
    for stress in ([0, a.stress] if a.stress else [0]):
        loops = []
        if stress:
            import multiprocessing
            loops = [multiprocessing.Process(target=spin, daemon=True) for _ in range(stress)]
            for l in loops:
                l.start()
        for delay in [float(d) for d in a.delays.split(",")]:
            for half in ("tuning", "held-out"):
                f_truth, f_offline, f_off_truth, ds, cpus, lost = [], [], [], [], [], 0
                for name, h in pieces:
                    if h != half:
                        continue
                    wav, mid = os.path.join(folder, name + ".wav"), os.path.join(folder, name + ".mid")
                    out = os.path.join(folder, f"{name}.live{delay}.mid")
                    sent = os.path.join(folder, f"{name}.sent{delay}.txt")
                    ons, lost_ms, cpu = run_live(a.build, wav, out, delay, () if stress else ("--sent", sent))
                    live = midi_notes(out)
                    if not stress:
                        figures = bends.setdefault(delay, live_bends.Figures())
                        figures.add(half, "pieces", "recording", *live_bends.against_offline(
                            offline_bent[name], live_bends.midi_file_notes(out)))
                        figures.add(half, "pieces", "output", *live_bends.against_offline(
                            offline_bent[name], live_bends.sent_notes(sent, ons)))
                    f_truth.append(onset_f1(midi_notes(mid), live))
                    f_offline.append(onset_f1(offline[name], live))
                    f_off_truth.append(onset_f1(midi_notes(mid), offline[name]))
                    ds += delays(mid, ons)
                    cpus.append(cpu)
                    lost += max(lost_ms, 0)
                ds.sort()
                p95 = ds[min(len(ds) - 1, int(numpy.ceil(0.95 * len(ds))) - 1)] if ds else float("nan")
                trio = f"{1000 * statistics.median(ds):.0f} / {1000 * p95:.0f} / {1000 * ds[-1]:.0f}" if ds else "-"
                print(f"{('loops ' + str(stress)) if stress else 'quiet':8} {half:9} {delay:7.2f} "
                      f"{statistics.mean(f_truth):9.3f} {statistics.mean(f_offline):10.3f} "
                      f"{statistics.mean(f_off_truth):16.3f} {trio:>22} {100 * statistics.mean(cpus):6.1f}% {lost:8d}",
                      flush=True)
        for l in loops:
            l.terminate()
    for delay, figures in bends.items():
        for half, wav, base, voices, notes in tones:
            live_bends.measure(a.build, wav, base, delay, notes, figures, half, "tones", voices)
    live_bends.print_figures(bends)
    for half in ("tuning", "held-out"):
        names = [n for n, h in pieces if h == half]
        print(f"aubionotes, {half}: onset F1 against the truth {statistics.mean(peer[n][0] for n in names):.3f} "
              f"(onsets within 150 ms: {statistics.mean(peer[n][1] for n in names):.3f}), "
              f"{100 * statistics.mean(peer[n][2] for n in names):.2f} % of one core (offline, whole file)")


if __name__ == "__main__":
    main()
