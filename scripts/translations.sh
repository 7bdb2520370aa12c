#!/usr/bin/env bash
# Brings the English catalogue up to the code's texts: a new text joins translations/ro-zaru_en.ts as an
# unfinished entry to translate (the build fails until it is translated), a text gone from the code leaves
# it; then lists what is still to do, as the build's check does.
#   scripts/translations.sh            update the catalogue in place, then check it
#   scripts/translations.sh --check    only check it
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --check ]; then exec /usr/bin/python3 translations/check_catalogue.py; fi
exec /usr/bin/python3 translations/check_catalogue.py --update
