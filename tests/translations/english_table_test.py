#!/usr/bin/python3
"""The tools' English table holds what lrelease compiles from the same catalogue, entry for entry: finished
and unfinished translations with a text, no vanished, obsolete or empty one, and texts with quotes,
backslashes, question marks, line breaks and Cyrillic letters byte for byte (lconvert reads the compiled
file back).
  english_table_test.py MAKE_ENGLISH_TABLE.py LRELEASE LCONVERT"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

CATALOGUE = """<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context><name>core</name>
<message><source>Готово</source><translation>Done</translation></message>
<message><source>Начато</source><translation type="unfinished">Begun</translation></message>
<message><source>Пусто</source><translation type="unfinished"></translation></message>
<message><source>Ушло</source><translation type="vanished">Gone</translation></message>
<message><source>Старое</source><translation type="obsolete">Old</translation></message>
<message><source>Без текста</source><translation></translation></message>
<message><source>Кавычки "и" \\ ??=</source><translation>Quotes "and" \\ ??= ё</translation></message>
<message><source>Две
строки</source><translation>Two
lines</translation></message>
</context>
<context><name>app</name>
<message><source>Готово</source><translation>Finished</translation></message>
</context>
</TS>
"""


def compiled_pairs(lrelease, lconvert, ts, work):
    qm, back = os.path.join(work, "c.qm"), os.path.join(work, "back.ts")
    subprocess.run([lrelease, "-silent", ts, "-qm", qm], check=True)
    subprocess.run([lconvert, "-i", qm, "-o", back], check=True)
    pairs = {}
    for context in ET.parse(back).getroot().iter("context"):
        for message in context.iter("message"):
            # An empty translation gives Qt an empty answer, and the source text shows.
            if message.findtext("translation"):
                pairs[(context.findtext("name"), message.findtext("source"))] = message.findtext("translation")
    return pairs


def table_pairs(maker, ts, work):
    cc = os.path.join(work, "table.cc")
    subprocess.run(["/usr/bin/python3", maker, ts, cc], check=True)
    literal = r'"((?:[^"\\]|\\.)*)"'
    rows = re.findall(r"\{%s, %s, %s\}," % (literal, literal, literal), open(cc, encoding="ascii").read())

    def text(escaped):
        # The table writes every byte outside printable ASCII (and "?") as an octal escape.
        raw = re.sub(r"\\([0-7]{3})|\\(.)", lambda m: chr(int(m.group(1), 8)) if m.group(1) else m.group(2), escaped)
        return raw.encode("latin-1").decode("utf-8")

    keys = [(text(c), text(s)) for c, s, _ in rows]
    if keys != sorted(keys, key=lambda k: (k[0].encode(), k[1].encode())):
        sys.exit("FAIL: the table is not sorted by context and source in byte order: %s" % keys)
    count = re.search(r"kEnglishRowCount = (\d+);", open(cc).read())
    if not count or int(count.group(1)) != len(rows):
        sys.exit("FAIL: the row count %s is not the %d rows" % (count and count.group(1), len(rows)))
    return {(text(c), text(s)): text(e) for c, s, e in rows}


def main():
    maker, lrelease, lconvert = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as work:
        ts = os.path.join(work, "c.ts")
        with open(ts, "w", encoding="utf-8") as f:
            f.write(CATALOGUE)
        expected, table = compiled_pairs(lrelease, lconvert, ts, work), table_pairs(maker, ts, work)
    if len(expected) < 5:
        sys.exit("FAIL: lrelease compiled only %s" % expected)
    if table != expected:
        sys.exit("FAIL: the table\n  %s\nis not what lrelease compiled\n  %s" % (sorted(table.items()),
                                                                             sorted(expected.items())))
    print("the table holds the %d translations lrelease compiles" % len(table))


if __name__ == "__main__":
    main()
