#!/usr/bin/python3
"""The score benchmark's truth of an ABC tune keeps the tune's bar lines. abc2midi writes a tune's anacrusis
under the tune's meter from tick 0, so every bar line of its file lies the pickup's length before the tune's;
the benchmark gives such a file a first bar of the pickup's length (its own time signature, the tune's meter
after it, as MuseScore writes a pickup). Each tune of the table is made by abc2midi; the bar lines that mido
reads from the marked file's time signatures must fall where the tune's bar lines are: the first bar line
after tick 0 on the first note after the tune's first bar line, the tune's meter from there. A tune that starts
on its bar line, and an example of notation whose bars have any length, keep the file's one meter.

  score_truth_pickup.py
"""
import os
import subprocess
import sys
import tempfile

import mido

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "notation"))
import score_quality  # noqa: E402

# (name, header, body, the pickup in quarters, the key of the first note of the first whole bar)
CASES = [
    ("an eighth in 2/4", "M:2/4\nL:1/16\nQ:1/4=80\nK:C", "FE |: ^DEF2 F2F2 | F8 | ABc2 BAG2 | F8 :|", 0.5, 63),
    ("an eighth after a repeat sign, 6/8", "M:6/8\nL:1/8\nK:Am", "|:E | A2E A>Bc | e>de A2B | G2D G>AB | A3 A2 :|",
     0.5, 69),
    ("a rest and an eighth in 3/8", "M:3/8\nL:1/16\nK:Dm", "|: zF2 | A2F2D2 | A4 G2 | F2E2D2 | D6 :|", 0.75, 69),
    ("a quarter under a chord symbol, 4/4", "M:4/4\nL:1/8\nK:D", '"D"D2 | F2A2 d2A2 | "G"B2G2 "A"E4 | D8 |]', 1.0, 66),
    ("no pickup", "M:4/4\nL:1/8\nK:C", "|: C2E2 G2c2 | B2G2 E4 | F2A2 G2F2 | E8 :|", 0.0, 60),
    ("bars of any length", "M:9/8\nL:1/4\nK:D", "|: [D2F2A2] [d2f2a2] | [c2e2][df][eg] | [D2FA] [d2fa] |]", 0.0, 62),
]


def bar_lines(mid, end):
    """The ticks of the bar lines up to `end` from the file's time signatures, the first at tick 0."""
    tick, meters = 0, []
    for m in mido.merge_tracks(mid.tracks):
        tick += m.time
        if m.type == "time_signature":
            meters.append((tick, m.numerator, m.denominator))
    lines, at, i = [], 0, 0
    while at <= end:
        while i + 1 < len(meters) and meters[i + 1][0] <= at:
            i += 1
        lines.append(at)
        step = mid.ticks_per_beat * 4 * meters[i][1] // meters[i][2]
        nxt = at + step
        if i + 1 < len(meters) and meters[i + 1][0] < nxt:
            nxt = meters[i + 1][0]
        at = nxt
    return lines


def check(tmp, number, case, failures):
    name, header, body, pickup, first_key = case
    abc = os.path.join(tmp, f"{number}.abc")
    with open(abc, "w") as f:
        f.write(f"X:{number}\nT:{name}\n{header}\n{body}\n")
    mid_path = os.path.join(tmp, f"{number}.mid")
    subprocess.run(["abc2midi", abc, str(number), "-o", mid_path], capture_output=True, check=True)
    found = score_quality.abc_pickup_quarters(abc, number)
    if abs(found - pickup) > 1e-9:
        failures.append(f"{name}: a pickup of {found} quarters, expected {pickup}")
    score_quality.mark_pickup(mid_path, found)
    mid = mido.MidiFile(mid_path)
    tick, onsets = 0, []
    for m in mido.merge_tracks(mid.tracks):
        tick += m.time
        if m.type == "note_on" and m.velocity > 0:
            onsets.append((tick, m.note))
    lines = bar_lines(mid, onsets[-1][0])
    # abc2midi starts a tune a tick in.
    second = lines[1] if len(lines) > 1 else None
    after = [key for t, key in onsets if second is not None and abs(t - second) <= 1]
    expected = round(pickup * mid.ticks_per_beat) if pickup else None
    if pickup and (second is None or abs(second - expected) > 1 or first_key not in after):
        failures.append(f"{name}: bar lines at {lines[:3]}, the first whole bar's {first_key} at tick {expected}")
    signatures = [m for m in mido.merge_tracks(mid.tracks) if m.type == "time_signature"]
    if not pickup and len(signatures) != 1:
        failures.append(f"{name}: {len(signatures)} time signatures where the tune has no pickup")
    meter = tuple(int(x) for x in header.split("M:")[1].split("\n")[0].split("/"))
    if score_quality.first_meter_key_of_midi(mid_path)[0] != meter:
        failures.append(f"{name}: its first meter reads {score_quality.first_meter_key_of_midi(mid_path)[0]}")


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for number, case in enumerate(CASES, 1):
            check(tmp, number, case, failures)
    for f in failures:
        print("FAIL", f)
    if failures:
        sys.exit(1)
    print(f"{len(CASES)} tunes: their bar lines kept")


if __name__ == "__main__":
    main()
