#!/usr/bin/python3
"""check_catalogue.py [--update] [--lupdate PATH]: the English catalogue translations/ro-zaru_en.ts against
the texts lupdate finds in the code (inside Tr("context", "text") and RZ_TEXT("context", "text")). Fails (exit 1, every fault listed) when a text of the code has no finished translation, when the
catalogue keeps a text the code no longer has, or when a translation loses what its text carries: a
placeholder (%d, %s, %1), a menu accelerator (&), a Cyrillic letter left in it, the spaces at its ends or its
line breaks."""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATALOGUE = os.path.join(ROOT, 'translations', 'ro-zaru_en.ts')
# The folders whose texts the program shows (the tests spell texts, they do not show them).
FOLDERS = ['app', 'appmodel', 'audio', 'controls', 'core', 'documents', 'noteeditor', 'platform', 'program',
           'recognition', 'tools', 'translations']
OPTIONS = ['-locations', 'none', '-no-obsolete', '-source-language', 'ru', '-target-language', 'en',
           '-tr-function-alias', 'QT_TRANSLATE_NOOP+=RZ_TEXT,translate+=Tr', '-extensions', 'cpp,h,inc']

CYRILLIC = re.compile('[\u0400-\u04ff]')
PLACEHOLDER = re.compile(r'%(?:[-+ #0]*\d*(?:\.\d+)?(?:l|ll|z|h)?[dsuxXfgcp]|\d+|%)')


def messages(path):
    """(context, source, comment) -> (translation text, its type) for each message of a .ts file."""
    found = {}
    for context in ET.parse(path).getroot().iter('context'):
        name = context.findtext('name') or ''
        for message in context.iter('message'):
            key = (name, message.findtext('source') or '', message.findtext('comment') or '')
            translation = message.find('translation')
            text = '' if translation is None else (translation.text or '')
            kind = '' if translation is None else translation.get('type', '')
            found[key] = (text, kind)
    return found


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
        text, kind = catalogue[key]
        if kind or not text:
            faults.append(f'untranslated ({kind or "empty"}): {where}')
            continue
        if CYRILLIC.search(text):
            faults.append(f'Cyrillic letters in the translation of {where}: "{text}"')
        if sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
            faults.append(f'placeholders differ in {where}: "{text}"')
        if accelerators(source) != accelerators(text):
            faults.append(f'accelerator (&) differs in {where}: "{text}"')
        if edges(source) != edges(text):
            faults.append(f'spaces at the ends differ in {where}: "{text}"')
        if source.count('\n') != text.count('\n'):
            faults.append(f'line breaks differ in {where}: "{text}"')
    for key in sorted(set(catalogue) - set(extracted)):
        faults.append(f'obsolete (no longer in the code): [{key[0]}] "{key[1]}"')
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
    args = parser.parse_args()
    if args.update:
        lupdate(args.lupdate, CATALOGUE)
    return check(args.lupdate)


if __name__ == '__main__':
    sys.exit(main())
