// The basic-pitch package's own notes (outputToNotesPoly) of note and onset outputs made up by a fixed
// generator, for tests/network/NetworkNotesPackageTest.cpp, which makes the same frames: keys that sound for
// a while with and without onsets, dips that a note outlasts, rises without onsets, noise under them. Every
// value is a multiple of 1 / 8192, the same number in float32 and in double. Set 3 is a long signal (12,000
// frames, 139 s) whose first 6,000 frames sound at half the level of the rest: the package scales the rises
// by the whole signal's largest onset and rise, so the rises of the quiet half count for less than they
// would on their own.
//
//   node made-frames-notes.js OUT.txt     (run in this folder after `npm ci`)
//
// OUT.txt: "# set onset frame min_frames", then per note "set start frames pitch amplitude".
'use strict';
const fs = require('fs');
const bp = require('@spotify/basic-pitch');

const KEYS = 88;

function madeFrames(FRAMES, noteCount, loudFrom) {
  let state = 12345;
  // A linear congruential generator's high bits (its low bits repeat with short periods).
  const next = () => (state = (Math.imul(state, 1664525) + 1013904223) >>> 0) >>> 8;
  const note = [], onset = [];
  for (let t = 0; t < FRAMES; t++) {
    note.push(new Array(KEYS).fill(0));
    onset.push(new Array(KEYS).fill(0));
    for (let k = 0; k < KEYS; k++) {
      note[t][k] = (next() % 1024) / 8192;
      onset[t][k] = (next() % 1024) / 8192;
    }
  }
  for (let i = 0; i < noteCount; i++) {
    const k = 10 + (next() % 60), s = (next() % (FRAMES / 6)) * 6, length = 3 + (next() % 150);  // starts together
    const onsetLevel = (2458 + (next() % 8) * 200) / 4096;  // few levels: ties between keys and frames
    const level = s < loudFrom ? onsetLevel / 2 : onsetLevel;
    const end = Math.min(FRAMES, s + length);
    for (let t = s; t < end; t++) note[t][k] = level - ((t - s) % 7) / 64;
    if (next() % 4 === 0) {
      const dip = s + Math.floor(length / 2), width = 8 + (next() % 5);  // around the ten frames of grace
      // Below the frame threshold, then back too gently for an onset.
      for (let t = dip; t < Math.min(end, dip + width); t++) note[t][k] = 0.25;
      for (let r = 0; r < 3 && dip + width + r < end; r++) note[dip + width + r][k] = (2867 + 819 * r) / 8192;
    }
    if (next() % 3 !== 0) onset[s][k] = onsetLevel;
  }
  return [note, onset];
}

// onset threshold, frame threshold, shortest note; frames, notes, the first frame at full level
const sets = [[0.5, 0.3, 5, 900, 150, 0], [0.3, 0.2, 10, 900, 150, 0], [0.7, 0.45, 3, 900, 150, 0],
              [0.5, 0.3, 5, 12000, 500, 6000]];
const lines = ['# set onset frame min_frames frames notes loud_from: ' + sets.map((s, i) => `${i}=${s.join(',')}`).join(' ')];
sets.forEach(([onsetThreshold, frameThreshold, minFrames, frames, noteCount, loudFrom], i) => {
  const [note, onset] = madeFrames(frames, noteCount, loudFrom);
  for (const n of bp.outputToNotesPoly(note, onset, onsetThreshold, frameThreshold, minFrames))
    lines.push(`${i} ${n.startFrame} ${n.durationFrames} ${n.pitchMidi} ${n.amplitude.toPrecision(17)}`);
});
fs.writeFileSync(process.argv[2], lines.join('\n') + '\n');
