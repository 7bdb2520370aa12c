#!/usr/bin/python3
"""Draws the help's pictures from the program's windows as they are, at build time.

  draw-pictures.py --rz-shot PATH --rz-transcribe PATH --out DIR

The example the pictures show is made here: four sounds of a plucked string (sox), recognised by
rz-transcribe into a MIDI file and its GS analysis. rz-shot then draws each window of the table below
into DIR/<picture>.png and every tool-bar glyph into DIR/glyphs/<name>.png, the pictures of the buttons
that the pages show beside their hints. The example lies in /tmp/Музыка/ while the windows are drawn,
since the windows' titles show its path; a lock keeps two builds on one machine from sharing it.
"""
import argparse
import concurrent.futures
import contextlib
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile

# picture: (rz-shot window, the example's files it opens)
PICTURES = {
    "about": ("about", []),
    "audio": ("audio", ["wav"]),
    "equalizer": ("equalizer", []),
    "gs": ("gs", ["gs"]),
    "main": ("main", ["wav", "mid"]),
    "midi": ("midi", ["mid"]),
    "midi-properties": ("midi-properties", ["mid"]),
    "note-attributes": ("note-attributes", []),
    "note-colors": ("note-colors", []),
    "note-defaults": ("note-defaults", []),
    "note-editor": ("note-editor", ["mid", "gs"]),
    "options": ("options", []),
    "progress": ("progress", []),
    "realtime": ("realtime", []),
    "recorder": ("recorder", []),
    "settings": ("settings", []),
}
EXAMPLE_FOLDER = "/tmp/Музыка"
EXAMPLE_NAME = "пример"


def fail(message):
    print("draw-pictures: " + message, file=sys.stderr)
    sys.exit(1)


def run(command, env):
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        fail("%s failed:\n%s" % (" ".join(command), done.stdout.decode(errors="replace")))


@contextlib.contextmanager
def example_folder():
    """The folder of the example, /tmp/Музыка/ under a lock, or a private one where that is not ours."""
    with open(os.path.join(tempfile.gettempdir(), "ro-zaru-help-pictures.lock"), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        made = not os.path.exists(EXAMPLE_FOLDER)
        try:
            os.makedirs(EXAMPLE_FOLDER, exist_ok=True)
            usable = os.access(EXAMPLE_FOLDER, os.W_OK)
        except OSError:
            usable = False
        if usable:
            try:
                yield EXAMPLE_FOLDER
            finally:
                for suffix in (".wav", ".mid", ".gs"):
                    with contextlib.suppress(OSError):
                        os.remove(os.path.join(EXAMPLE_FOLDER, EXAMPLE_NAME + suffix))
                if made:
                    with contextlib.suppress(OSError):
                        os.rmdir(EXAMPLE_FOLDER)
        else:
            private = tempfile.mkdtemp(prefix="ro-zaru-help-")
            try:
                os.makedirs(os.path.join(private, "Музыка"))
                yield os.path.join(private, "Музыка")
            finally:
                shutil.rmtree(private, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--rz-shot", "--rz-transcribe", "--out"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    env = dict(os.environ, SOX_OPTS="-R", RZ_DEVICES="virtual", QT_QPA_PLATFORM="offscreen")
    out = os.path.abspath(args.out)
    drawing = out + ".drawing"
    shutil.rmtree(drawing, ignore_errors=True)
    os.makedirs(drawing)
    run([args.rz_shot, "--glyphs", os.path.join(drawing, "glyphs")], env)
    with example_folder() as folder:
        files = {kind: os.path.join(folder, EXAMPLE_NAME + "." + kind) for kind in ("wav", "mid", "gs")}
        with tempfile.TemporaryDirectory() as notes:
            # C3, E3 and G3 half a second each, then C4 for 0.8 s: 2.3 s of a plucked string.
            parts = []
            for i, (note, seconds) in enumerate((("C3", 0.5), ("E3", 0.5), ("G3", 0.5), ("C4", 0.8))):
                parts.append(os.path.join(notes, "%d.wav" % i))
                run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", parts[-1], "synth", str(seconds), "pluck", note], env)
            run(["sox"] + parts + [files["wav"]], env)
        run([args.rz_transcribe, files["wav"], files["mid"], "--gs", files["gs"]], env)
        jobs = [[args.rz_shot, window] + [files[k] for k in kinds] + [os.path.join(drawing, name + ".png")]
                for name, (window, kinds) in sorted(PICTURES.items())]
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, len(os.sched_getaffinity(0)))) as pool:
            for future in [pool.submit(run, job, env) for job in jobs]:
                future.result()
    shutil.rmtree(out, ignore_errors=True)
    os.replace(drawing, out)


if __name__ == "__main__":
    main()
