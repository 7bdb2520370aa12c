// The basic-pitch package's own notes of a WAV file (22,050 Hz mono 16-bit), for onset_f1.py's table: its
// evaluateModel, then outputToNotesPoly and noteFramesToTime with its default thresholds (onset 0.5,
// frame 0.3, 5 frames), on TensorFlow.js's JavaScript backend: the pinned TensorFlow.js 3 has no WebAssembly
// kernel for the package's framing (bench/network times the WebAssembly backend on windows cut here).
//
//   node package_notes.js NODE_MODULES WAV OUT.txt     OUT.txt: one note a line, "start_s end_s midi"
//
// NODE_MODULES is a folder where @spotify/basic-pitch 1.0.1 and @tensorflow/tfjs are installed, such as
// tools/network-reference/node_modules after `npm ci` there.
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, wav, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node package_notes.js NODE_MODULES WAV OUT.txt');
  process.exit(2);
}
const need = (name) => require(path.resolve(modules, name));
const tf = need('@tensorflow/tfjs');
const bp = need('@spotify/basic-pitch');
const { readWav, loadModel } = require('../../tools/network-reference/package-files.js');

async function main() {
  await tf.setBackend('cpu');
  const model = await loadModel(tf, path.dirname(path.resolve(modules, '@spotify/basic-pitch/package.json')));
  const audio = Float32Array.from(readWav(wav), (x) => x / 32768);
  const frames = [], onsets = [];
  await new bp.BasicPitch(Promise.resolve(model)).evaluateModel(audio, (f, o) => {
    frames.push(...f);
    onsets.push(...o);
  }, () => {});
  const notes = bp.noteFramesToTime(bp.outputToNotesPoly(frames, onsets, 0.5, 0.3, 5));
  fs.writeFileSync(out, notes.map((n) => `${n.startTimeSeconds} ${n.startTimeSeconds + n.durationSeconds} ${n.pitchMidi}`).join('\n') + '\n');
}

main().catch((e) => {
  console.error(e.message || e);
  process.exit(1);
});
