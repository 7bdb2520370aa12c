#!/usr/bin/env bash
# rz-shot saves its pictures and its texts as every save of the program: through a descriptor's name at its
# position (output around it kept, an appended file kept), through a link that stays a link, never onto a
# descriptor open for reading alone, never onto a document it shows; a failure names the file with the
# system's reason below.
#   rz_shot_saves_test.sh RZ-SHOT
set -uo pipefail
shot=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The icon: a picture drawn without a window, the same bytes every run.
"$shot" --icon 32 plain.png || { echo "FAIL: the plain icon"; exit 1; }
[ "$(head -c 8 plain.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the plain icon is no PNG"

{ echo head; "$shot" --icon 32 /dev/stdout; echo tail; } >around.out
{ echo head; cat plain.png; echo tail; } >around.expected
cmp -s around.out around.expected || fail "output around /dev/stdout was lost or overwritten"

echo held >appended.out
"$shot" --icon 32 /dev/stdout >>appended.out
{ echo held; cat plain.png; } >appended.expected
cmp -s appended.out appended.expected || fail "appending to the standard output lost what the file held"

echo old >real.png
ln -s real.png link.png
"$shot" --icon 32 link.png || fail "a save through a link failed"
[ -L link.png ] || fail "the link was replaced by a file"
cmp -s real.png plain.png || fail "the file behind the link does not hold the picture"

echo kept >ro.png
message=$("$shot" --icon 32 /dev/fd/3 3<ro.png 2>&1)
[ $? -eq 1 ] || fail "a descriptor open for reading was not refused"
[ "$(cat ro.png)" = kept ] || fail "a file open for reading alone was written"
[[ "$message" == *"/dev/fd/3"*$'\n'"Bad file descriptor" ]] || fail "the refusal gives no reason: $message"

message=$("$shot" --icon 32 no/such/folder.png 2>&1)
[ $? -eq 1 ] || fail "a missing folder did not fail"
[[ "$message" == *"rz-shot: cannot write no/such/folder.png"$'\n'"No such file or directory" ]] || fail "a missing folder: $message"

# The texts, through a descriptor of the caller that already holds a line.
echo "first line" >texts.out
RZ_SHOT_TEXTS=/dev/fd/3 "$shot" about about.png 3>>texts.out 2>about.log || fail "the about box: $(cat about.log)"
[ "$(head -n 1 texts.out)" = "first line" ] || fail "the texts replaced what their file held"
[ "$(wc -l <texts.out)" -gt 2 ] || fail "no texts were written"

# A picture that would replace a document it shows is refused, and the document stays.
/usr/bin/python3 -c 'import wave; w = wave.open("song.wav", "wb"); w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050); w.writeframes(bytes(4410)); w.close()'
cp song.wav song.kept
message=$("$shot" audio song.wav song.wav 2>&1)
[ $? -eq 1 ] || fail "a picture over its document was not refused"
cmp -s song.wav song.kept || fail "the document was replaced"

[ "$(ls -A | grep -c rz-save)" -eq 0 ] || fail "a save left its temporary"
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "rz-shot saves as every save"
