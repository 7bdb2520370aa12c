#!/usr/bin/python3
"""Compiles the program's help into ro-zaru.chm with Free Pascal's chmcmd.

  compile-help.py --source DIR --work DIR --output FILE --chmcmd PATH --chmls PATH [--images DIR]

The pictures are drawn at build time (draw-pictures.py) into the folder --images names; they join the
help as its images/ folder.

The sources are kept in UTF-8; CHM viewers read the pages, the contents and the index of a help file in
the Windows code page of the language its project names (Windows-1251 for the Russian help, 0x419;
Windows-1252 for the English one, 0x409), so every text file is converted on its way into the work folder
and its charset declaration follows. A character that code page lacks stops the build with the file and
the line that hold it.

chmcmd 3.2.2 writes the topics of the context numbers ([ALIAS]/[MAP]) into the file's #STRINGS table as
absolute paths of the work folder ("/home/.../chm/main-window.htm") instead of the paths inside the file
("/main-window.htm"), so that no viewer finds the topic of a number. This script puts the right paths in:
it writes a corrected copy of #STRINGS (same length, every string at its old offset, so that #IVB and the
other tables that point into it stay valid) as a plain file of the uncompressed section and points the
directory entry at it. A chmcmd that writes the right paths itself leaves the file untouched.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

TEXT_SUFFIXES = (".htm", ".html", ".hhc", ".hhk", ".hhp")
COPY_SUFFIXES = TEXT_SUFFIXES + (".png", ".gif", ".jpg", ".css")
# The project's Language= and the code page its viewers read the texts in.
CODE_PAGES = {0x419: "windows-1251", 0x409: "windows-1252"}


def fail(message):
    print("compile-help: " + message, file=sys.stderr)
    sys.exit(1)


def project_code_page(source_dir):
    """The code page of the language the one project file of the folder names."""
    projects = [n for n in os.listdir(source_dir) if n.endswith(".hhp")]
    if len(projects) != 1:
        fail("expected one project file in %s, found %s" % (source_dir, projects))
    with open(os.path.join(source_dir, projects[0]), encoding="utf-8") as f:
        languages = [l.split("=", 1)[1].strip() for l in f.read().splitlines() if l.startswith("Language=")]
    try:
        return CODE_PAGES[int(languages[0], 16)]
    except (IndexError, ValueError, KeyError):
        fail("%s names no language of %s" % (projects[0], ", ".join("0x%x" % l for l in CODE_PAGES)))


def convert_text(source, target, code_page):
    with open(source, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("charset=utf-8", "charset=" + code_page)
    for number, line in enumerate(text.split("\n"), 1):
        try:
            line.encode(code_page)
        except UnicodeEncodeError as e:
            fail("%s:%d: the character %r has no place in %s" % (source, number, line[e.start], code_page.title()))
    with open(target, "wb") as f:
        f.write(text.encode(code_page))


def prepare(source_dir, work_dir):
    code_page = project_code_page(source_dir)
    if os.path.isdir(work_dir):
        shutil.rmtree(work_dir)
    for root, _, files in os.walk(source_dir):
        rel = os.path.relpath(root, source_dir)
        for name in files:
            if not name.lower().endswith(COPY_SUFFIXES):
                continue
            target_dir = os.path.normpath(os.path.join(work_dir, rel))
            os.makedirs(target_dir, exist_ok=True)
            src, dst = os.path.join(root, name), os.path.join(target_dir, name)
            if name.lower().endswith(TEXT_SUFFIXES):
                convert_text(src, dst, code_page)
            else:
                shutil.copyfile(src, dst)


# --- the CHM container: the few pieces of its layout that the correction touches -------------------------


def read_encint(data, pos):
    value = 0
    while True:
        byte = data[pos]
        pos += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, pos


def encint(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(groups))


class Listing:
    """One PMGL chunk of the directory: its entries, rebuilt with their quick-reference table."""

    def __init__(self, chunk, density):
        if chunk[:4] != b"PMGL":
            raise ValueError("not a listing chunk")
        self.header = bytes(chunk[:0x14])
        self.size = len(chunk)
        free = struct.unpack_from("<I", chunk, 4)[0]
        count = struct.unpack_from("<H", chunk, self.size - 2)[0]
        self.every = 1 + (1 << density)
        self.entries = []  # [name bytes, section, offset, length]
        starts = []
        pos = 0x14
        for _ in range(count):
            starts.append(pos)
            length, pos = read_encint(chunk, pos)
            name = bytes(chunk[pos : pos + length])
            pos += length
            section, pos = read_encint(chunk, pos)
            offset, pos = read_encint(chunk, pos)
            size, pos = read_encint(chunk, pos)
            self.entries.append([name, section, offset, size])
        if pos > self.size - free:
            raise ValueError("listing entries run into the free area")
        # The quick-reference table at the chunk's end points at every few entries. Writers differ in which
        # entries they pick and where they count from, so the table is read back as entry numbers and
        # rebuilt for the same entries.
        self.referenced = []
        self.base = None
        for base in (0x14, 0):
            picked = []
            for i in range(1, count // self.every + 1):
                ref = struct.unpack_from("<H", chunk, self.size - 2 - 2 * i)[0]
                if ref + base not in starts:
                    break
                picked.append(starts.index(ref + base))
            if len(picked) > len(self.referenced):
                self.referenced, self.base = picked, base
        if self.base is None:
            self.base = 0x14

    def build(self):
        body = bytearray()
        starts = []
        for name, section, offset, size in self.entries:
            starts.append(0x14 + len(body))
            body += encint(len(name)) + name + encint(section) + encint(offset) + encint(size)
        refs = [starts[i] - self.base for i in self.referenced]
        tail = b"".join(struct.pack("<H", r) for r in reversed(refs)) + struct.pack("<H", len(self.entries))
        free = self.size - 0x14 - len(body)
        if free < len(tail):
            raise ValueError("no room left in the directory chunk")
        header = bytearray(self.header)
        struct.pack_into("<I", header, 4, free)
        chunk = header + body + bytes(free - len(tail)) + tail
        assert len(chunk) == self.size
        return chunk


def extract(chmls, chm, name, folder):
    target = os.path.join(folder, name.strip("/").replace("#", "_"))
    done = subprocess.run([chmls, "extract", chm, name, target], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0 or not os.path.isfile(target):
        fail("chmls cannot read %s from %s: %s" % (name, chm, done.stderr.decode(errors="replace").strip()))
    with open(target, "rb") as f:
        return f.read()


def fix_context_topics(chm, work_dir, chmls):
    with tempfile.TemporaryDirectory() as scratch:
        ivb = extract(chmls, chm, "/#IVB", scratch)
        strings = bytearray(extract(chmls, chm, "/#STRINGS", scratch))
    (pairs_size,) = struct.unpack_from("<I", ivb, 0)
    prefix = (os.path.abspath(work_dir) + "/").encode()
    changed = False
    for at in range(4, 4 + pairs_size, 8):
        _, offset = struct.unpack_from("<II", ivb, at)
        end = strings.index(b"\0", offset)
        topic = bytes(strings[offset:end])
        if topic.startswith(b"/") and not topic.startswith(prefix):
            continue  # already a path inside the file
        if not topic.startswith(prefix):
            fail("the topic %r of a context number is neither inside the file nor in %s" % (topic, work_dir))
        fixed = b"/" + topic[len(prefix) :]
        strings[offset:end] = fixed + bytes(len(topic) - len(fixed))
        changed = True
    if not changed:
        return

    with open(chm, "rb") as f:
        data = bytearray(f.read())
    if data[:4] != b"ITSF":
        fail("%s is not a CHM file" % chm)
    version = struct.unpack_from("<I", data, 4)[0]
    header0 = struct.unpack_from("<Q", data, 0x38)[0]
    directory, directory_length = struct.unpack_from("<QQ", data, 0x48)
    content = struct.unpack_from("<Q", data, 0x58)[0] if version >= 3 else directory + directory_length
    if data[directory : directory + 4] != b"ITSP":
        fail("%s has no directory header" % chm)
    itsp_length, _, chunk_size, density = struct.unpack_from("<IIII", data, directory + 8)
    chunk_count = struct.unpack_from("<I", data, directory + 0x2C)[0]

    # The corrected table goes to the end of the file, which is the end of the uncompressed section.
    new_offset = len(data) - content
    data += strings
    for n in range(chunk_count):
        at = directory + itsp_length + n * chunk_size
        if data[at : at + 4] != b"PMGL":
            continue
        listing = Listing(data[at : at + chunk_size], density)
        for entry in listing.entries:
            if entry[0] == b"/#STRINGS":
                entry[1], entry[2], entry[3] = 0, new_offset, len(strings)
                try:
                    data[at : at + chunk_size] = listing.build()
                except ValueError as e:
                    fail("%s: %s" % (chm, e))
                struct.pack_into("<Q", data, header0 + 8, len(data))  # the file's length
                with open(chm, "wb") as f:
                    f.write(data)
                return
    fail("%s has no #STRINGS entry" % chm)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--source", "--work", "--output", "--chmcmd", "--chmls"):
        parser.add_argument(option, required=True)
    parser.add_argument("--images")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    prepare(args.source, work)
    if args.images:
        shutil.copytree(args.images, os.path.join(work, "images"), dirs_exist_ok=True)
    projects = [n for n in os.listdir(work) if n.endswith(".hhp")]
    if len(projects) != 1:
        fail("expected one project file in %s, found %s" % (args.source, projects))
    with open(os.path.join(work, projects[0]), "rb") as f:
        compiled = [l.split(b"=", 1)[1].strip() for l in f.read().splitlines() if l.startswith(b"Compiled file=")]
    if not compiled:
        fail("the project names no compiled file")
    chm = os.path.join(work, compiled[0].decode("ascii"))
    if os.path.exists(chm):
        os.remove(chm)
    done = subprocess.run([args.chmcmd, projects[0]], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    log = done.stdout.decode(errors="replace")
    with open(chm, "rb") if os.path.exists(chm) else open(os.devnull, "rb") as f:
        ok = done.returncode == 0 and f.read(4) == b"ITSF"
    if not ok or "Error" in log or "exception" in log:
        fail("chmcmd failed:\n" + log)
    fix_context_topics(chm, work, args.chmls)
    partial = args.output + ".part"
    shutil.copyfile(chm, partial)
    os.replace(partial, args.output)


if __name__ == "__main__":
    main()
