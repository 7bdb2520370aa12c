// Runs the basic-pitch package itself (its network through TensorFlow.js, its note making) on WAV files,
// to give the note network's tests and benchmark their reference.
//
//   node reference.js frames OUTDIR WAV...   for each WAV (22,050 Hz mono 16-bit), OUTDIR/<name>.frames.gz:
//                                            the network's frames over the whole file with the windows laid
//                                            as recognition/network lays them (RunNetwork.h), on the package's
//                                            JavaScript CPU backend; and OUTDIR/notes.txt: the package's
//                                            outputToNotesPoly + noteFramesToTime notes of those frames with
//                                            the default thresholds (onset 0.5, frame 0.3, 5 frames)
//   node reference.js bench WAV              the package's own evaluateModel over the file on the
//                                            WebAssembly backend, one thread; prints seconds of audio, CPU
//                                            seconds and wall seconds
//
// A .frames.gz file (gzip) holds "RZNF", then little-endian uint32 frames, uint32 samples, the FNV-1a 64
// hash of the 16-bit samples (uint64), uint32 contour stride (4: the contour of every fourth frame, 0, 4,
// 8, ...), uint32 scale (16383), then the values: note (frames x 88), onset (frames x 88), contour (its
// frames x 264), each value v as round(v * scale), each array column by column, each column as its first
// value and then the differences from frame to frame (zigzag: d >= 0 as 2d, d < 0 as -2d - 1), as uint16;
// all their low bytes first, then all their high bytes. (Committed small: the quantum, 6.1e-5, keeps the
// comparison at 1e-4 meaningful.)
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const tf = require('@tensorflow/tfjs');
const bp = require('@spotify/basic-pitch');
const { readWav, loadModel } = require('./package-files.js');

const PACKAGE = path.dirname(require.resolve('@spotify/basic-pitch/package.json'));

const HOP = 256;
const WINDOW = 43844;
const WINDOW_FRAMES = 172;
const EDGE = 15;
const KEPT = WINDOW_FRAMES - 2 * EDGE;
const CONTOUR_STRIDE = 4;
const SCALE = 16383;

function fnv1a64(samples) {
  let h = 0xcbf29ce484222325n;
  const bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
  for (const byte of bytes) h = BigInt.asUintN(64, (h ^ BigInt(byte)) * 0x100000001b3n);
  return h;
}

// The frames of the whole signal, windows 142 frames apart from 15 frames before the signal on.
async function framesOf(model, samples) {
  const n = samples.length, frames = n > 0 ? Math.floor(n / HOP) + 1 : 0;
  const out = { note: new Float32Array(frames * 88), onset: new Float32Array(frames * 88), contour: new Float32Array(frames * 264) };
  for (let w = 0; w * KEPT < frames; w++) {
    const start = w * KEPT * HOP - EDGE * HOP, input = new Float32Array(WINDOW);
    for (let i = 0; i < WINDOW; i++) {
      const s = start + i;
      if (s >= 0 && s < n) input[i] = samples[s] / 32768;
    }
    const [note, onset, contour] = model.execute(tf.tensor3d(input, [1, WINDOW, 1]), ['Identity_1', 'Identity_2', 'Identity']);
    const arrays = [await note.data(), await onset.data(), await contour.data()];
    for (let j = EDGE; j < EDGE + KEPT; j++) {
      const k = w * KEPT + j - EDGE;
      if (k >= frames) break;
      out.note.set(arrays[0].subarray(j * 88, j * 88 + 88), k * 88);
      out.onset.set(arrays[1].subarray(j * 88, j * 88 + 88), k * 88);
      out.contour.set(arrays[2].subarray(j * 264, j * 264 + 264), k * 264);
    }
    tf.dispose([note, onset, contour]);
  }
  out.frames = frames;
  return out;
}

function rows(array, width) {
  const r = [];
  for (let i = 0; i < array.length; i += width) r.push(Array.from(array.subarray(i, i + width)));
  return r;
}

async function makeFrames(outdir, wavs) {
  await tf.setBackend('cpu');
  const model = await loadModel(tf, PACKAGE);
  const notes = ['# fixture pitch start_frame duration_frames amplitude start_seconds duration_seconds'];
  for (const wav of wavs) {
    const name = path.basename(wav, '.wav'), samples = readWav(wav);
    const f = await framesOf(model, samples);
    const header = Buffer.alloc(28);
    header.write('RZNF', 0, 'ascii');
    header.writeUInt32LE(f.frames, 4);
    header.writeUInt32LE(samples.length, 8);
    header.writeBigUInt64LE(fnv1a64(samples), 12);
    header.writeUInt32LE(CONTOUR_STRIDE, 20);
    header.writeUInt32LE(SCALE, 24);
    const words = [];
    const columns = (array, width, stride) => {
      for (let c = 0; c < width; c++) {
        let previous = 0;
        for (let k = 0; k < f.frames; k += stride) {
          const q = Math.round(Math.min(Math.max(array[k * width + c], 0), 1) * SCALE), d = q - previous;
          words.push(d >= 0 ? 2 * d : -2 * d - 1);
          previous = q;
        }
      }
    };
    columns(f.note, 88, 1);
    columns(f.onset, 88, 1);
    columns(f.contour, 264, CONTOUR_STRIDE);
    const body = Buffer.alloc(2 * words.length);
    words.forEach((w, i) => { body[i] = w & 0xff; body[words.length + i] = w >> 8; });
    fs.writeFileSync(path.join(outdir, name + '.frames.gz'), zlib.gzipSync(Buffer.concat([header, body]), { level: 9 }));
    const events = bp.outputToNotesPoly(rows(f.note, 88), rows(f.onset, 88), 0.5, 0.3, 5);
    const timed = bp.noteFramesToTime(events);
    events.forEach((e, i) => notes.push([name, e.pitchMidi, e.startFrame, e.durationFrames, e.amplitude.toFixed(6),
      timed[i].startTimeSeconds.toFixed(6), timed[i].durationSeconds.toFixed(6)].join(' ')));
    // The package's own run agrees over its first window, which it lays as here.
    const own = [], audio = Float32Array.from(samples, (x) => x / 32768);
    await new bp.BasicPitch(Promise.resolve(model)).evaluateModel(audio, (fr) => own.push(...fr), () => {});
    let largest = 0;
    for (let k = 0; k < Math.min(own.length, KEPT); k++)
      for (let key = 0; key < 88; key++) largest = Math.max(largest, Math.abs(own[k][key] - f.note[k * 88 + key]));
    if (largest > 1e-6) throw new Error(`${name}: the package's own first window differs by ${largest}`);
    console.log(`${name}: ${samples.length} samples, ${f.frames} frames, ${events.length} notes`);
  }
  fs.writeFileSync(path.join(outdir, 'notes.txt'), notes.join('\n') + '\n');
}

async function bench(wav) {
  require('@tensorflow/tfjs-backend-wasm').setThreadsCount(1);
  await tf.setBackend('wasm');
  const model = await loadModel(tf, PACKAGE);
  const samples = readWav(wav), audio = new Float32Array(samples.length);
  for (let i = 0; i < samples.length; i++) audio[i] = samples[i] / 32768;
  const basicPitch = new bp.BasicPitch(Promise.resolve(model));
  // tf.signal.frame, which the package's prepareData calls, has no WebAssembly kernel in TensorFlow.js 3;
  // the same frames (3,840 zeros first, 43,844 samples every 36,164, zeros past the end) are cut here.
  basicPitch.prepareData = async (audio) => {
    const hop = 43844 - 30 * 256, padded = new Float32Array(3840 + audio.length);
    padded.set(audio, 3840);
    const count = Math.ceil(padded.length / hop), frames = new Float32Array(count * 43844);
    for (let i = 0; i < count; i++) frames.set(padded.subarray(i * hop, Math.min(i * hop + 43844, padded.length)), i * 43844);
    return [tf.tensor3d(frames, [count, 43844, 1]), audio.length];
  };
  const cpu0 = process.cpuUsage(), wall0 = process.hrtime.bigint();
  let frames = 0;
  await basicPitch.evaluateModel(audio, (f) => { frames += f.length; }, () => {});
  const cpu = process.cpuUsage(cpu0), wall = Number(process.hrtime.bigint() - wall0) / 1e9;
  console.log(`audio_s ${samples.length / 22050} cpu_s ${(cpu.user + cpu.system) / 1e6} wall_s ${wall} frames ${frames}`);
}

const [mode, ...args] = process.argv.slice(2);
(mode === 'frames' ? makeFrames(args[0], args.slice(1)) : mode === 'bench' ? bench(args[0]) : Promise.reject(new Error('usage: reference.js frames OUTDIR WAV... | bench WAV')))
  .catch((e) => { console.error(e.message || e); process.exit(1); });
