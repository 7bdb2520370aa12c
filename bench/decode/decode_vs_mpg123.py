#!/usr/bin/python3
"""rz-decode against mpg123, end to end: each decodes the same MP3 (lame, joint stereo) and MP2 (twolame,
joint stereo), both 44.1 kHz, into a WAV file, and the two mono mix-downs (rz-decode --channels 1 beside
mpg123 -m). The material is a few minutes of the music of decode_bench.py.

Each round runs every case of both programs one after the other, so that both see the same load; a run's
time is the CPU time of the child, user + system, from the kernel's account (os.wait4). A case reports the
best of its rounds for each program and the ratio ours / mpg123 (below 1: we are faster), and the spread
of the per-round ratios. Run it on one core, e.g.
  taskset -c 3 /usr/bin/python3 bench/decode/decode_vs_mpg123.py build/ci/tools/rz-decode [--rounds 3]
    [--minutes 3] [--folder DIR]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from decode_bench import print_table, render_music, time_rounds  # noqa: E402


def make_material(folder, minutes):
    wav = render_music(folder, minutes)
    quiet = {"stdout": subprocess.DEVNULL, "check": True}
    mp3 = os.path.join(folder, "music.mp3")
    mp2 = os.path.join(folder, "music.mp2")
    subprocess.run(["lame", "--quiet", "-m", "j", "-b", "192", wav, mp3], **quiet)
    subprocess.run(["twolame", "--quiet", "-m", "j", "-b", "224", wav, mp2], **quiet)
    return mp3, mp2


def main():
    parser = argparse.ArgumentParser(description="rz-decode against mpg123, CPU time of WAV writing")
    parser.add_argument("rz_decode")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--minutes", type=float, default=3.0)
    parser.add_argument("--folder", help="keep the material and outputs here (made when missing)")
    args = parser.parse_args()

    folder = args.folder or tempfile.mkdtemp(prefix="rz-bench-decode-")
    os.makedirs(folder, exist_ok=True)
    try:
        mp3 = os.path.join(folder, "music.mp3")
        mp2 = os.path.join(folder, "music.mp2")
        if not (os.path.exists(mp3) and os.path.exists(mp2)):
            mp3, mp2 = make_material(folder, args.minutes)
        ours_out = os.path.join(folder, "ours.wav")
        peer_out = os.path.join(folder, "mpg123.wav")
        cases = []
        for name, path in (("MP3 stereo", mp3), ("MP2 stereo", mp2)):
            cases.append((name, [args.rz_decode, path, ours_out], ["mpg123", "-q", "-w", peer_out, path]))
        for name, path in (("MP3 mono mix", mp3), ("MP2 mono mix", mp2)):
            cases.append((name, [args.rz_decode, path, ours_out, "--channels", "1"],
                          ["mpg123", "-q", "-m", "-w", peer_out, path]))

        times = time_rounds(cases, args.rounds)
        print_table(f"rz-decode against mpg123 -w, CPU seconds (user + system), best of {args.rounds} rounds",
                    "mpg123", times, 14)
    finally:
        if not args.folder:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
