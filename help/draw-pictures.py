#!/usr/bin/python3
"""Draws the help's pictures from the program's windows as they are, at build time.

  draw-pictures.py --rz-shot PATH --rz-transcribe PATH --out DIR [--language ru|en] [--copy-from DIR]
  draw-pictures.py --copy-from DIR --out DIR

The example the pictures show is made here: four sounds of a plucked string (sox), recognised by
rz-transcribe into a MIDI file and its GS analysis. rz-shot then draws each window of the table below
into DIR/<picture>.png and every tool-bar glyph into DIR/glyphs/<name>.png, the pictures of the buttons
that the pages show beside their hints. The windows speak the language asked for (Russian unless told),
whatever the build machine's desktop speaks. The example lies in /tmp/Музыка/пример.* (/tmp/Music/
example.* for the English help) while the windows are drawn, since the windows' titles show its path; a
lock keeps two builds on one machine from sharing it.

With --copy-from, the pictures that another build of the same tree drew in that folder are copied
instead, when that build finished drawing them (its DIR.stamp exists): the sanitizer builds take the
ci build's, which show the same windows, since drawing them under a sanitizer takes minutes. Given
--copy-from alone, there must be pictures to copy.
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
    "gs-grid": ("gs-grid", ["gs"]),
    "main": ("main", ["wav", "mid"]),
    "midi": ("midi", ["mid"]),
    "midi-properties": ("midi-properties", ["mid"]),
    "note-attributes": ("note-attributes", []),
    "note-colors": ("note-colors", []),
    "note-defaults": ("note-defaults", []),
    "note-editor": ("note-editor", ["mid", "gs"]),
    "note-editor-grid": ("note-editor-grid", ["mid", "gs"]),
    "note-editor-selection": ("note-editor-selection", ["mid", "gs"]),
    "options": ("options", []),
    "progress": ("progress", []),
    "realtime": ("realtime", []),
    "recorder": ("recorder", []),
    "settings": ("settings", []),
}
# language: (the example's folder, its name, the desktop's language settings that the program follows).
# The C locale is the program's own language, Russian; an English desktop is named in both the variables
# the program reads, whether or not the machine has that locale installed.
LANGUAGES = {
    "ru": ("/tmp/Музыка", "пример", {"LC_ALL": "C.UTF-8"}),
    "en": ("/tmp/Music", "example", {"LANGUAGE": "en", "LC_ALL": "en_US.UTF-8"}),
}


def fail(message):
    print("draw-pictures: " + message, file=sys.stderr)
    sys.exit(1)


def run(command, env):
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        fail("%s failed:\n%s" % (" ".join(command), done.stdout.decode(errors="replace")))


@contextlib.contextmanager
def example_folder(wanted, name, lock_name):
    """The folder of the example under a lock, or a private one where that is not ours."""
    with open(os.path.join(tempfile.gettempdir(), lock_name), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        made = not os.path.exists(wanted)
        try:
            os.makedirs(wanted, exist_ok=True)
            usable = os.access(wanted, os.W_OK)
        except OSError:
            usable = False
        if usable:
            try:
                yield wanted
            finally:
                for suffix in (".wav", ".mid", ".gs"):
                    with contextlib.suppress(OSError):
                        os.remove(os.path.join(wanted, name + suffix))
                if made:
                    with contextlib.suppress(OSError):
                        os.rmdir(wanted)
        else:
            private = tempfile.mkdtemp(prefix="ro-zaru-help-")
            try:
                os.makedirs(os.path.join(private, os.path.basename(wanted)))
                yield os.path.join(private, os.path.basename(wanted))
            finally:
                shutil.rmtree(private, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--rz-shot")
    parser.add_argument("--rz-transcribe")
    parser.add_argument("--language", choices=sorted(LANGUAGES), default="ru")
    parser.add_argument("--copy-from")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    if args.copy_from and os.path.isfile(args.copy_from + ".stamp") and os.path.isdir(args.copy_from):
        copy = out + ".copying"
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(args.copy_from, copy)
        shutil.rmtree(out, ignore_errors=True)
        os.replace(copy, out)
        return
    if not args.rz_shot or not args.rz_transcribe:
        where = " in " + args.copy_from if args.copy_from else ""
        sys.exit("draw-pictures.py: no drawn pictures to copy%s, and no --rz-shot and --rz-transcribe to draw "
                 "them with" % where)
    folder_wanted, example_name, speech = LANGUAGES[args.language]
    env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    env.update(SOX_OPTS="-R", RZ_DEVICES="virtual", QT_QPA_PLATFORM="offscreen", **speech)
    drawing = out + ".drawing"
    shutil.rmtree(drawing, ignore_errors=True)
    os.makedirs(drawing)
    run([args.rz_shot, "--glyphs", os.path.join(drawing, "glyphs")], env)
    # One lock for each language's folder, so that the two helps are drawn side by side.
    lock_name = "ro-zaru-help-pictures%s.lock" % ("" if args.language == "ru" else "-" + args.language)
    with example_folder(folder_wanted, example_name, lock_name) as folder:
        files = {kind: os.path.join(folder, example_name + "." + kind) for kind in ("wav", "mid", "gs")}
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
