#!/usr/bin/python3
"""rz-decode against ffmpeg, end to end, on the files read through libavformat: each decodes the same FLAC
file (and, for comparison, the same music as Ogg Vorbis, AAC in M4A and Opus) into a 16-bit WAV file. The
material is ten minutes of the music of decode_bench.py.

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
from decode_bench import print_table, render_music, time_rounds  # noqa: E402

ENCODINGS = (("FLAC", "music.flac", ["-c:a", "flac"]),
             ("Ogg Vorbis", "music.ogg", ["-c:a", "libvorbis", "-q:a", "5"]),
             ("AAC in M4A", "music.m4a", ["-c:a", "aac", "-b:a", "192k"]),
             ("Opus", "music.opus", ["-c:a", "libopus", "-b:a", "128k"]))


def make_material(folder, minutes):
    wav = render_music(folder, minutes)
    quiet = {"stdout": subprocess.DEVNULL, "check": True}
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

        def same_samples():
            if open(ours_out, "rb").read()[44:] != open(peer_out, "rb").read()[-(os.path.getsize(ours_out) - 44):]:
                sys.exit("rz-decode and ffmpeg wrote different samples")

        times = time_rounds(cases, args.rounds, same_samples)
        print_table(f"rz-decode against ffmpeg -i, CPU seconds (user + system), best of {args.rounds} rounds, "
                    f"{args.minutes:g} minutes of music", "ffmpeg", times, 12)
    finally:
        if not args.folder:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
