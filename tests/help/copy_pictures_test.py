#!/usr/bin/python3
"""The help's pictures copied from another build (draw-pictures.py --copy-from): a folder whose drawing
finished (its stamp exists) replaces this build's pictures whole, glyphs included and stale pictures gone;
one whose drawing did not finish is refused when there is nothing to draw with, and nothing is touched."""
import os
import subprocess
import sys
import tempfile

DRAW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "help", "draw-pictures.py")


def run(*args):
    return subprocess.run([sys.executable, DRAW, *args], capture_output=True, text=True)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        drawn = os.path.join(work, "ci", "images")
        write(os.path.join(drawn, "main.png"), "main window")
        write(os.path.join(drawn, "glyphs", "open.png"), "open glyph")
        out = os.path.join(work, "asan", "images")
        write(os.path.join(out, "stale.png"), "a picture the other build no longer draws")

        # Not finished drawing: refused, since there is no rz-shot to draw with; the old pictures stay.
        r = run("--copy-from", drawn, "--out", out)
        if r.returncode == 0 or drawn not in r.stderr:
            failures.append("an unfinished folder was not refused by name: %d %r" % (r.returncode, r.stderr))
        if not os.path.isfile(os.path.join(out, "stale.png")):
            failures.append("a refused copy touched this build's pictures")

        # Finished: copied whole.
        write(drawn + ".stamp", "")
        r = run("--copy-from", drawn, "--out", out)
        if r.returncode != 0:
            failures.append("the copy failed: %r" % r.stderr)
        found = sorted(os.path.relpath(os.path.join(d, f), out) for d, _, fs in os.walk(out) for f in fs)
        if found != ["glyphs/open.png", "main.png"]:
            failures.append("the copy holds %s" % found)
        glyph = os.path.join(out, "glyphs", "open.png")
        if os.path.isfile(glyph):
            with open(glyph) as f:
                if f.read() != "open glyph":
                    failures.append("a glyph changed in the copy")
        if os.path.exists(out + ".copying"):
            failures.append("the copy left its work folder behind")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
