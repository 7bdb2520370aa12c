#!/usr/bin/python3
"""rz-decode against ffmpeg, end to end, on the files read through libavformat: each decodes the same FLAC
file (and, for comparison, the same music as Ogg Vorbis, AAC in M4A and Opus) into a 16-bit WAV file. The
material is ten minutes of music: the MIDI piece of decode_vs_mpg123.py rendered in stereo at 44.1 kHz by
FluidSynth with the TimGM6mb SoundFont.

Each round runs every case of both programs one after the other, so that both see the same load; a run's
time is the CPU time of the child, user + system, from the kernel's account (os.wait4). A case reports the
best of its rounds for each program and the ratio ours / ffmpeg (below 1: we are faster), and the spread
of the per-round ratios. Run it on one core, e.g.
  taskset -c 3 /usr/bin/python3 bench/decode/decode_vs_ffmpeg.py build/ci/tools/rz-decode [--rounds 3]
    [--minutes 10] [--folder DIR]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from decode_vs_mpg123 import SOUNDFONT, cpu_seconds, write_music  # noqa: E402

ENCODINGS = (("FLAC", "music.flac", ["-c:a", "flac"]),
             ("Ogg Vorbis", "music.ogg", ["-c:a", "libvorbis", "-q:a", "5"]),
             ("AAC in M4A", "music.m4a", ["-c:a", "aac", "-b:a", "192k"]),
             ("Opus", "music.opus", ["-c:a", "libopus", "-b:a", "128k"]))


def make_material(folder, minutes):
    mid = os.path.join(folder, "music.mid")
    raw = os.path.join(folder, "music.raw.wav")
    wav = os.path.join(folder, "music.wav")
    write_music(mid, minutes)
    quiet = {"stdout": subprocess.DEVNULL, "check": True}
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", "44100", "-F", raw, SOUNDFONT, mid], **quiet)
    subprocess.run(["sox", "-D", raw, "-b", "16", wav, "gain", "-n", "-1"], **quiet)
    os.remove(raw)
    for _, name, options in ENCODINGS:
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", wav] + options + [os.path.join(folder, name)], **quiet)
    os.remove(wav)


def main():
    parser = argparse.ArgumentParser(description="rz-decode against ffmpeg, CPU time of WAV writing")
    parser.add_argument("rz_decode")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--folder", help="keep the material and outputs here (made when missing)")
    args = parser.parse_args()

    folder = args.folder or tempfile.mkdtemp(prefix="rz-bench-decode-ffmpeg-")
    os.makedirs(folder, exist_ok=True)
    try:
        if not all(os.path.exists(os.path.join(folder, name)) for _, name, _ in ENCODINGS):
            make_material(folder, args.minutes)
        ours_out = os.path.join(folder, "ours.wav")
        peer_out = os.path.join(folder, "ffmpeg.wav")
        cases = []
        for label, name, _ in ENCODINGS:
            path = os.path.join(folder, name)
            cases.append((label, [args.rz_decode, path, ours_out],
                          ["ffmpeg", "-nostdin", "-v", "quiet", "-y", "-i", path, peer_out]))

        times = {name: ([], []) for name, _, _ in cases}
        for _ in range(args.rounds):
            for name, ours, peer in cases:
                times[name][0].append(cpu_seconds(ours))
                times[name][1].append(cpu_seconds(peer))
            # Both wrote the same samples.
            if open(ours_out, "rb").read()[44:] != open(peer_out, "rb").read()[-(os.path.getsize(ours_out) - 44):]:
                sys.exit("rz-decode and ffmpeg wrote different samples")

        print(f"rz-decode against ffmpeg -i, CPU seconds (user + system), best of {args.rounds} rounds, "
              f"{args.minutes:g} minutes of music")
        print(f"{'case':<12} {'rz-decode':>10} {'ffmpeg':>10} {'ratio':>7}   per-round ratios")
        for name, _, _ in cases:
            ours, peer = times[name]
            rounds = " ".join(f"{o / p:.3f}" for o, p in zip(ours, peer))
            print(f"{name:<12} {min(ours):>10.3f} {min(peer):>10.3f} {min(ours) / min(peer):>7.3f}   {rounds}")
    finally:
        if not args.folder:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
