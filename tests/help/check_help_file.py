#!/usr/bin/python3
"""Checks the compiled help against the program that shows it.

  check_help_file.py --chm build/ro-zaru.chm --sources REPO   the help file
  check_help_file.py --chm build/ro-zaru-en.chm --sources REPO --language en --like build/ro-zaru.chm
                                                               the English help, beside the Russian one
  check_help_file.py --scanner                                 the scanner of help context numbers

The help file is unpacked by chmlib's extract_chmLib (an independent reader) and its context table (#IVB
with the strings of #STRINGS) read here. Every help context number that the program's code gives a form, a
dialog, a message box, an action or a control, found by reading the sources now, must lead to a page of
the file; every page must be in the table of contents; every link and picture of every page, every entry
of the contents and of the index must lead to a file that is there.

The English help must in addition hold no Cyrillic letter in its pages, contents and index, and match the
Russian help it is named --like: the same files (pages and pictures), the same context numbers leading to
the same pages, the same table of contents, and on every page the same pictures and the same links.
"""
import argparse
import html
import html.parser
import os
import re
import struct
import subprocess
import sys
import tempfile

PROGRAM_DIRS = ("app", "noteeditor", "controls", "platform", "appmodel", "core", "audio", "documents",
                "recognition", "program")

# --- help context numbers in the program's code ---------------------------------------------------------


def strip_comments_and_strings(text):
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            # A string that names the help context property stays as a mark of its own.
            out.append('"helpContext"' if text[i + 1 : j] == "helpContext" else '""')
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


# A number given to a help context: a constant or field set to it, a setter or a show call taking it, the
# widget property set to it.
GIVEN = re.compile(r"""(?:\w*help_?context\w*\s*(?:=|\()|"helpcontext"\s*,)\s*([1-9][0-9]*)(?![\w.])""",
                   re.IGNORECASE)
MESSAGE_CALL = re.compile(r"\b(MessageDlg|ShowMessageBox|MessageDlgPos)\s*\(")


def call_arguments(statement, open_paren):
    """The top-level arguments of the call whose '(' is at open_paren."""
    depth, start, args = 0, open_paren + 1, []
    for i in range(open_paren, len(statement)):
        c = statement[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(statement[start:i].strip())
                return args
        elif c == "," and depth == 1:
            args.append(statement[start:i].strip())
            start = i + 1
    return args


def help_contexts_in(text):
    """The help context numbers a piece of C++ gives: a number given to a help context constant, field,
    setter, show call or widget property, and the last argument of a message box call when it is a
    number."""
    found = set()
    code = strip_comments_and_strings(text)
    for statement in re.split(r"[;{}]", code):
        found.update(int(m) for m in GIVEN.findall(statement))
        for call in MESSAGE_CALL.finditer(statement):
            args = call_arguments(statement, call.end() - 1)
            if args and re.fullmatch(r"[1-9][0-9]*", args[-1]):
                found.add(int(args[-1]))
    return found


def program_help_contexts(source_root):
    numbers = {}
    for top in PROGRAM_DIRS:
        for root, _, files in os.walk(os.path.join(source_root, top)):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    for number in help_contexts_in(f.read()):
                        numbers.setdefault(number, []).append(os.path.relpath(path, source_root))
    return numbers


def scanner_cases():
    cases = [
        ("SetHelpContext(10673);", {10673}),
        ('setProperty("helpContext", 20300);', {20300}),
        ("inline constexpr int kEqualizerHelpContext = 10670;", {10670}),
        ("int helpContext_ = 20100;", {20100}),
        ("helpContext_ = 20200;", {20200}),
        ("forms::Application().HelpContext(20300);", {20300}),
        ("forms::MessageDlg(kText, forms::TMsgDlgType::mtConfirmation,\n forms::mbYes | forms::mbNo, 10650);", {10650}),
        ("forms::ShowMessageBox(text, \"a, 12\", forms::mbOK, forms::TMsgDlgType::mtError, 40000);", {40000}),
        ("forms::MessageDlg(Format(\"%d\", 7), type, buttons, kMainHelpContext);", set()),
        ("int HelpContext = 0;", set()),
        ("DurSpin = MakeField(group_, \"DurSpin\", 0.001, 10000, 3, 0.1, 0.2);", set()),
        ("// the help context 999 of the old dialog", set()),
        ("/* SetHelpContext(555); */ x = 1;", set()),
        ("const char* hint = \"helpContext 31\"; y = 31;", set()),
        ("EditTempDir->HelpContext = kOptionsHelpContext;", set()),
        ("inline constexpr int HELP_CONTEXT = 0x0001;", set()),
        ("TMidiPropertyForm::TMidiPropertyForm(QWidget* parent) : TGenOptions(parent, kMidiPropertiesHelpContext) {", set()),
        ("bool HelpContext(int context) { return HelpCommand(HELP_CONTEXT, context); }", set()),
    ]
    failures = 0
    for code, expected in cases:
        got = help_contexts_in(code)
        if got != expected:
            print("scanner: %r gives %s, expected %s" % (code, sorted(got), sorted(expected)))
            failures += 1
    return failures


# --- the compiled help -----------------------------------------------------------------------------------


class PageLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links, self.pictures, self.sitemap, self.title, self._in_title = [], [], [], "", False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "a" and a.get("href"):
            self.links.append(a["href"])
        elif tag == "img":
            self.pictures.append(a.get("src", ""))
        elif tag == "param" and (a.get("name") or "").lower() == "local":
            self.sitemap.append(a.get("value", ""))
        elif tag == "title":
            self._in_title = True

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False

    def handle_data(self, data):
        if self._in_title:
            self.title += data


# language: the code page its pages declare and are read in
CODE_PAGES = {"ru": "windows-1251", "en": "windows-1252"}
CYRILLIC = re.compile("[\u0400-\u04FF]")


def read_page(path, code_page="windows-1251"):
    with open(path, "rb") as f:
        raw = f.read()
    parser = PageLinks()
    parser.feed(raw.decode(code_page))
    return raw, parser


def context_table(folder, code_page="windows-1251"):
    with open(os.path.join(folder, "#IVB"), "rb") as f:
        ivb = f.read()
    with open(os.path.join(folder, "#STRINGS"), "rb") as f:
        strings = f.read()
    (size,) = struct.unpack_from("<I", ivb, 0)
    table = {}
    for at in range(4, 4 + size, 8):
        number, offset = struct.unpack_from("<II", ivb, at)
        table[number] = strings[offset : strings.index(b"\0", offset)].decode(code_page)
    return table


def unpack(chm, folder):
    """Unpacks the help file into the folder; the files it holds (without the container's own tables), or
    the problem."""
    done = subprocess.run(["extract_chmLib", chm, folder], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        return None, "extract_chmLib cannot read %s: %s" % (chm, done.stderr.decode(errors="replace"))
    files = set()
    for root, _, names in os.walk(folder):
        for name in names:
            files.add(os.path.relpath(os.path.join(root, name), folder))
    return files, None


def resolve(folder, base, target):
    """The file inside the help that a reference of the page `base` (a path inside the help) names."""
    target = target.split("#", 1)[0]
    if not target:
        return base
    if target.startswith("/"):
        return target.lstrip("/")
    return os.path.normpath(os.path.join(os.path.dirname(base), target))


def check_help(chm, source_root, language="ru", like=None):
    problems = []
    code_page = CODE_PAGES[language]
    numbers = program_help_contexts(source_root)
    if not numbers:
        problems.append("no help context number found in the program's sources under " + source_root)
    with tempfile.TemporaryDirectory() as folder:
        files, problem = unpack(chm, folder)
        if problem:
            return [problem]
        pages = sorted(f for f in files if f.endswith((".htm", ".html")))
        table = context_table(folder, code_page)

        for number in sorted(numbers):
            topic = table.get(number)
            if topic is None:
                problems.append("help context %d (%s) has no topic in the help file"
                                % (number, ", ".join(sorted(set(numbers[number])))))
            elif topic.lstrip("/") not in files:
                problems.append("help context %d leads to %s, which the help file does not hold" % (number, topic))

        contents = [f for f in files if f.endswith(".hhc")]
        indexes = [f for f in files if f.endswith(".hhk")]
        if len(contents) != 1 or len(indexes) != 1:
            problems.append("expected one table of contents and one index, found %s and %s" % (contents, indexes))
        listed = {}
        for sitemap in contents + indexes:
            _, parsed = read_page(os.path.join(folder, sitemap), code_page)
            entries = [resolve(folder, sitemap, e) for e in parsed.sitemap]
            listed[sitemap] = set(entries)
            for entry in entries:
                if entry not in files:
                    problems.append("%s names %s, which the help file does not hold" % (sitemap, entry))
        in_contents = set().union(*[listed.get(c, set()) for c in contents])
        for page in pages:
            if page not in in_contents:
                problems.append("the page %s has no entry in the table of contents" % page)

        for page in pages:
            raw, parsed = read_page(os.path.join(folder, page), code_page)
            if b"charset=" + code_page.encode() not in raw:
                problems.append("%s does not declare its code page %s" % (page, code_page))
            if language == "ru" and not re.search("[А-Яа-яЁё]", parsed.title):
                problems.append("%s has no Russian title (%r)" % (page, parsed.title))
            if language != "ru" and not parsed.title.strip():
                problems.append("%s has no title" % page)
            for link in parsed.links:
                if re.match(r"^[a-z]+:", link):
                    continue  # a web or mail address
                if resolve(folder, page, link) not in files:
                    problems.append("%s links to %s, which the help file does not hold" % (page, link))
            for picture in parsed.pictures:
                target = resolve(folder, page, picture)
                if target not in files:
                    problems.append("%s shows the picture %s, which the help file does not hold" % (page, picture))
                    continue
                with open(os.path.join(folder, target), "rb") as f:
                    if f.read(8) != b"\x89PNG\r\n\x1a\n":
                        problems.append("the picture %s of %s is not a PNG image" % (picture, page))
        if language != "ru":
            problems += check_translation(folder, files, code_page)
            if like:
                problems += check_like(folder, files, table, code_page, like)
    return problems


def check_translation(folder, files, code_page):
    """No Cyrillic letter (nor its character reference) in the pages, the contents or the index of a help in another language."""
    problems = []
    for name in sorted(f for f in files if f.endswith((".htm", ".html", ".hhc", ".hhk"))):
        with open(os.path.join(folder, name), "rb") as f:
            text = html.unescape(f.read().decode(code_page))  # a letter written as &#1072; too
        for number, line in enumerate(text.split("\n"), 1):
            if CYRILLIC.search(line):
                problems.append("%s:%d holds Cyrillic letters: %s" % (name, number, line.strip()[:120]))
    return problems


def sitemap_entries(folder, files, code_page):
    """The pages the table of contents leads to, in order."""
    entries = []
    for name in sorted(f for f in files if f.endswith(".hhc")):
        entries += [resolve(folder, name, e) for e in read_page(os.path.join(folder, name), code_page)[1].sitemap]
    return entries


def page_references(folder, page, code_page):
    _, parsed = read_page(os.path.join(folder, page), code_page)
    links = sorted(l for l in parsed.links if not re.match(r"^[a-z]+:", l))
    return sorted(parsed.pictures), links


def check_like(folder, files, table, code_page, like):
    """The translated help against the Russian one: the same files, topics, contents, pictures and links."""
    problems = []
    with tempfile.TemporaryDirectory() as other:
        theirs, problem = unpack(like, other)
        if problem:
            return [problem]
        own = {f for f in files if not f.startswith(("#", "$"))}
        theirs = {f for f in theirs if not f.startswith(("#", "$"))}
        for name in sorted(theirs - own):
            problems.append("%s lacks %s, which %s holds" % (os.path.basename(folder), name, like))
        for name in sorted(own - theirs):
            problems.append("this help holds %s, which %s does not" % (name, like))
        russian_table = context_table(other)
        if table != russian_table:
            for number in sorted(set(table) | set(russian_table)):
                if table.get(number) != russian_table.get(number):
                    problems.append("help context %d leads to %s here and to %s in %s"
                                    % (number, table.get(number), russian_table.get(number), like))
        if sitemap_entries(folder, files, code_page) != sitemap_entries(other, theirs, "windows-1251"):
            problems.append("the table of contents does not lead to the pages of %s in its order" % like)
        for page in sorted(f for f in own & theirs if f.endswith((".htm", ".html"))):
            pictures, links = page_references(folder, page, code_page)
            russian_pictures, russian_links = page_references(other, page, "windows-1251")
            if pictures != russian_pictures:
                problems.append("%s shows the pictures %s, %s shows %s" % (page, pictures, like, russian_pictures))
            if links != russian_links:
                problems.append("%s links to %s, %s to %s" % (page, links, like, russian_links))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chm")
    parser.add_argument("--sources")
    parser.add_argument("--scanner", action="store_true")
    parser.add_argument("--language", choices=sorted(CODE_PAGES), default="ru")
    parser.add_argument("--like", help="the Russian help file the translated one must match")
    args = parser.parse_args()
    if args.scanner:
        failures = scanner_cases()
        print("scanner: %s" % ("ok" if not failures else "%d case(s) failed" % failures))
        sys.exit(1 if failures else 0)
    problems = check_help(args.chm, args.sources, args.language, args.like)
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    numbers = program_help_contexts(args.sources)
    print("help file: a topic for each of the help context numbers %s" % ", ".join(map(str, sorted(numbers))))


if __name__ == "__main__":
    main()
