#!/usr/bin/python3
"""check_catalogue.py [--update] [--lupdate PATH] | --scan FILE...: the English catalogue
translations/ro-zaru_en.ts against the texts lupdate finds in the code (inside Tr("context", "text") and
RZ_TEXT("context", "text")). Fails (exit 1, every fault listed) when a text of the code has no finished
translation, when the catalogue keeps a text the code no longer has, when a translation loses what its text
carries (a placeholder (%d, %s, %1; a translator's note "%2 in place of %1" lets it take another argument of
the code's), a menu accelerator (&), the spaces at its ends or its line breaks), keeps a
Cyrillic letter or puts a space before a colon, or when a string literal of the code holds a Cyrillic letter
outside Tr and RZ_TEXT: a Russian text a user reads that would stay Russian in English. Literals that are data
(a stored name, a file's contents) are listed in translations/untranslated.txt. --scan checks only the
literals of the files given."""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATALOGUE = os.path.join(ROOT, 'translations', 'ro-zaru_en.ts')
UNTRANSLATED = os.path.join(ROOT, 'translations', 'untranslated.txt')
# The folders whose texts the program shows (the tests spell texts, they do not show them).
FOLDERS = ['app', 'appmodel', 'audio', 'controls', 'core', 'documents', 'noteeditor', 'platform', 'program',
           'recognition', 'tools', 'translations']
OPTIONS = ['-locations', 'none', '-no-obsolete', '-source-language', 'ru', '-target-language', 'en',
           '-tr-function-alias', 'QT_TRANSLATE_NOOP+=RZ_TEXT,translate+=Tr', '-extensions', 'cpp,h,inc']

CYRILLIC = re.compile('[\u0400-\u04ff]')
PLACEHOLDER = re.compile(r'%(?:[-+ #0]*\d*(?:\.\d+)?(?:l|ll|z|h)?[dsuxXfgcp]|\d+|%)')


def messages(path):
    """(context, source, comment) -> (translation text, its type, translator's note) for each message of a
    .ts file."""
    found = {}
    for context in ET.parse(path).getroot().iter('context'):
        name = context.findtext('name') or ''
        for message in context.iter('message'):
            key = (name, message.findtext('source') or '', message.findtext('comment') or '')
            translation = message.find('translation')
            text = '' if translation is None else (translation.text or '')
            kind = '' if translation is None else translation.get('type', '')
            found[key] = (text, kind, message.findtext('translatorcomment') or '')
    return found


# A translator's note "%2 in place of %1" lets a translation take another argument of the ones the code
# gives the template than the source text shows (English names the file where Russian names the window).
SUBSTITUTION = re.compile(r'(%\d) in place of (%\d)')


def expected_placeholders(source, note):
    found = PLACEHOLDER.findall(source)
    for used, replaced in SUBSTITUTION.findall(note):
        found = [used if p == replaced else p for p in found]
    return sorted(found)


# The tokens of C++ that matter here: comments and character literals are skipped, string literals (raw ones
# too) kept with their prefix, identifiers and single punctuation characters seen.
TOKEN = re.compile(r'''(?P<comment>//[^\n]*|/\*.*?\*/)
  |(?P<raw>(?:u8|u|U|L)?R"(?P<delimiter>[^()\\\s]{0,16})\(.*?\)(?P=delimiter)")
  |(?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  |(?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  |(?P<name>[A-Za-z_]\w*)
  |(?P<space>\s+)
  |(?P<other>.)''', re.S | re.X)
TRANSLATING = ('Tr', 'RZ_TEXT')


def literals(source):
    """(line, literal as written, whether it is the text of a Tr or RZ_TEXT) for each string literal with a
    Cyrillic letter; adjacent literals, which the compiler joins, count as the one text they make."""
    tokens = []
    for match in TOKEN.finditer(source):
        kind = match.lastgroup if match.lastgroup != 'delimiter' else 'raw'
        if kind in ('comment', 'space', 'char'):
            continue
        tokens.append(('string' if kind == 'raw' else kind, match.group(kind), match.start()))
    found = []
    i = 0
    while i < len(tokens):
        if tokens[i][0] != 'string':
            i += 1
            continue
        first = i
        while i < len(tokens) and tokens[i][0] == 'string':
            i += 1
        written = ' '.join(token[1] for token in tokens[first:i])
        if not CYRILLIC.search(written):
            continue
        # Tr ( "context" , <the text>
        before = [token[1] for token in tokens[max(first - 4, 0):first]]
        wrapped = (len(before) == 4 and before[0] in TRANSLATING and before[1] == '(' and before[3] == ','
                   and tokens[first - 2][0] == 'string')
        found.append((source.count('\n', 0, tokens[first][2]) + 1, written, wrapped))
    return found


def allowed_literals(listing_path=UNTRANSLATED):
    """(path, literal as written) of the data literals that are left untranslated on purpose."""
    allowed = set()
    if not os.path.exists(listing_path):
        return allowed
    with open(listing_path, encoding='utf-8') as listing:
        for line in listing:
            line = line.strip()
            if line and not line.startswith('#'):
                path, _, literal = line.partition(': ')
                allowed.add((path, literal))
    return allowed


def code_files():
    for folder in FOLDERS:
        for directory, _, names in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(names):
                if name.endswith(('.cpp', '.h', '.inc')):
                    yield os.path.relpath(os.path.join(directory, name), ROOT)


def bare_cyrillic(paths, allowed):
    """Faults for each Cyrillic literal of the files outside Tr and RZ_TEXT and not allowed, and for each
    allowed literal no longer in the code (when every file was read)."""
    faults, seen = [], set()
    for path in paths:
        with open(os.path.join(ROOT, path), encoding='utf-8') as code:
            for line, written, wrapped in literals(code.read()):
                if wrapped:
                    continue
                if (path, written) in allowed:
                    seen.add((path, written))
                    continue
                faults.append(f'a Russian text outside Tr or RZ_TEXT at {path}:{line}: {written} (wrap it, or '
                              'list it in translations/untranslated.txt when it is data)')
    return faults, seen


def accelerators(text):
    return len(re.findall(r'&(?!&)', text.replace('&&', '')))


def edges(text):
    return (len(text) - len(text.lstrip(' ')), len(text) - len(text.rstrip(' ')))


def lupdate(tool, target):
    """Runs lupdate over the folders into target; its own chatter is shown only when it fails."""
    run = subprocess.run([tool] + OPTIONS + FOLDERS + ['-ts', target], cwd=ROOT, capture_output=True, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stdout + run.stderr)
        sys.exit(run.returncode)


def check(tool):
    with tempfile.TemporaryDirectory() as work:
        extracted_path = os.path.join(work, 'extracted.ts')
        lupdate(tool, extracted_path)
        extracted = messages(extracted_path)
    catalogue = messages(CATALOGUE)
    faults = []
    for key in sorted(extracted):
        context, source, _ = key
        where = f'[{context}] "{source}"'
        if key not in catalogue:
            faults.append(f'untranslated (not in the catalogue): {where}')
            continue
        text, kind, note = catalogue[key]
        if kind or not text:
            faults.append(f'untranslated ({kind or "empty"}): {where}')
            continue
        if CYRILLIC.search(text):
            faults.append(f'Cyrillic letters in the translation of {where}: "{text}"')
        if expected_placeholders(source, note) != sorted(PLACEHOLDER.findall(text)):
            faults.append(f'placeholders differ in {where}: "{text}"')
        if accelerators(source) != accelerators(text):
            faults.append(f'accelerator (&) differs in {where}: "{text}"')
        if edges(source) != edges(text):
            faults.append(f'spaces at the ends differ in {where}: "{text}"')
        if source.count('\n') != text.count('\n'):
            faults.append(f'line breaks differ in {where}: "{text}"')
        if re.search(r'\w :', text):
            faults.append(f'a space before a colon in {where}: "{text}"')
    for key in sorted(set(catalogue) - set(extracted)):
        faults.append(f'obsolete (no longer in the code): [{key[0]}] "{key[1]}"')
    allowed = allowed_literals()
    bare, seen = bare_cyrillic(list(code_files()), allowed)
    faults += bare
    for path, literal in sorted(allowed - seen):
        faults.append(f'translations/untranslated.txt lists a literal the code no longer has: {path}: {literal}')
    if faults:
        print(f'translations/ro-zaru_en.ts: {len(faults)} fault(s); run scripts/translations.sh, then translate '
              'each unfinished entry:', file=sys.stderr)
        for fault in faults:
            print('  ' + fault, file=sys.stderr)
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--update', action='store_true',
                        help='bring the catalogue up to the code: new texts join unfinished, texts gone leave it')
    parser.add_argument('--lupdate', default='/usr/lib/qt6/bin/lupdate')
    parser.add_argument('--scan', nargs='+', metavar='FILE',
                        help='only list the Russian literals outside Tr and RZ_TEXT in the files (paths from the root)')
    parser.add_argument('--untranslated', default=UNTRANSLATED, metavar='FILE',
                        help='the list of data literals left untranslated (with --scan)')
    args = parser.parse_args()
    if args.scan:
        faults, _ = bare_cyrillic(args.scan, allowed_literals(args.untranslated))
        for fault in faults:
            print(fault)
        return 1 if faults else 0
    if args.update:
        lupdate(args.lupdate, CATALOGUE)
    return check(args.lupdate)


if __name__ == '__main__':
    sys.exit(main())
