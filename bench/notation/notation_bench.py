#!/usr/bin/python3
"""Sheet music of a 10-minute transcription: the time to write it against the note network's time for it.

  notation_bench.py RZ_TRANSCRIBE BENCH_NOTATION [WORKDIR]

Renders ten minutes of music (OpenMSX's MIDI files, package openttd-openmsx, one after another through
FluidSynth and the TimGM6mb SoundFont, 22050 Hz mono), transcribes them with the note network (method 6,
its model fetched by scripts/deps.sh; the beat tracker on, as by default), and times writing the notes as
MusicXML and .mxl (bench_notation, best of three). Prints both times and the writer's share of the
network's time; the goal is under 5 %.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
SOURCES = sorted(glob.glob("/usr/share/games/openttd/baseset/openmsx/*.mid"))
SECONDS = 600


def main():
    transcribe, bench = sys.argv[1], sys.argv[2]
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="notation-bench-")
    audio = os.path.join(work, "ten-minutes.wav")
    if not os.path.exists(audio):
        parts = []
        for i, source in enumerate(SOURCES):
            part = os.path.join(work, "part%02d.wav" % i)
            subprocess.run(["fluidsynth", "-ni", "-F", part, "-r", "22050", SOUNDFONT, source], check=True,
                           capture_output=True)
            parts.append(part)
            total = sum(float(subprocess.run(["soxi", "-D", p], capture_output=True, text=True).stdout)
                        for p in parts)
            if total >= SECONDS:
                break
        subprocess.run(["sox"] + parts + ["-c", "1", audio, "trim", "0", str(SECONDS)], check=True)
    midi = os.path.join(work, "ten-minutes.mid")
    run = subprocess.run([transcribe, audio, midi, "--method", "6"], capture_output=True, text=True,
                         env=dict(os.environ, LANGUAGE="en", LANG="C.UTF-8"))
    if run.returncode != 0:
        sys.exit(run.stderr)
    spent = re.search(r"in ([0-9.]+) s", run.stderr)
    network = float(spent.group(1))
    written = subprocess.run([bench, midi], capture_output=True, text=True, check=True).stdout
    xml = float(re.search(r"musicxml ([0-9.]+) s", written).group(1))
    mxl = float(re.search(r"mxl ([0-9.]+) s", written).group(1))
    print("transcription of %d s with the note network: %.2f s" % (SECONDS, network))
    print(written.strip())
    print("writer's share of the network's time: musicxml %.2f %%, mxl %.2f %% (goal: under 5 %%)"
          % (100 * xml / network, 100 * mxl / network))


if __name__ == "__main__":
    main()
