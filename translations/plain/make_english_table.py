#!/usr/bin/python3
"""make_english_table.py CATALOGUE.ts OUT.cc: the translations of the catalogue as a C++ table
sorted by context and source text (byte order), as lrelease compiles them by default: a message whose
translation is empty, vanished or obsolete is left out (the source text shows); an unfinished one with a text
is kept."""
import sys
import xml.etree.ElementTree as ET


def literal(text):
    data = text.encode('utf-8')
    out = []
    for b in data:
        if b in (0x22, 0x5c):
            out.append('\\' + chr(b))
        elif 0x20 <= b < 0x7f and b != 0x3f:  # "?" too: no trigraphs
            out.append(chr(b))
        else:
            out.append('\\%03o' % b)
    return '"' + ''.join(out) + '"'


def main():
    catalogue, target = sys.argv[1], sys.argv[2]
    rows = {}
    for context in ET.parse(catalogue).getroot().iter('context'):
        name = context.findtext('name') or ''
        for message in context.iter('message'):
            translation = message.find('translation')
            if translation is None or translation.get('type') in ('vanished', 'obsolete') or not (translation.text or ''):
                continue
            rows[(name.encode('utf-8'), (message.findtext('source') or '').encode('utf-8'))] = translation.text
    lines = ['// Made by make_english_table.py from ro-zaru_en.ts; do not edit.',
             '#include "translations/plain/EnglishTable.h"', '', 'namespace translations::plain {', '',
             'const TEnglishRow kEnglishRows[] = {']
    for (context, source) in sorted(rows):
        lines.append('    {%s, %s, %s},' % (literal(context.decode('utf-8')), literal(source.decode('utf-8')),
                                            literal(rows[(context, source)])))
    lines += ['};', 'const size_t kEnglishRowCount = %d;' % len(rows), '', '}  // namespace translations::plain', '']
    with open(target + '.tmp', 'w') as f:
        f.write('\n'.join(lines))
    import os
    os.replace(target + '.tmp', target)


if __name__ == '__main__':
    main()
