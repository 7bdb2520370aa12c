// Essentia's multi-feature beat tracker on a WAV file (mono 16-bit, resampled to 44100 by sox first).
const fs = require('fs');
const esPkg = require('essentia.js');

const essentia = new esPkg.Essentia(esPkg.EssentiaWASM);
const buf = fs.readFileSync(process.argv[2]);
let off = 12, data = null;
while (off + 8 <= buf.length) {
  const id = buf.toString('ascii', off, off + 4), size = buf.readUInt32LE(off + 4);
  if (id === 'data') { data = buf.subarray(off + 8, off + 8 + size); break; }
  off += 8 + size + (size & 1);
}
const n = data.length / 2, x = new Float32Array(n);
for (let i = 0; i < n; i++) x[i] = data.readInt16LE(2 * i) / 32768;
const t0 = process.cpuUsage();
const out = essentia.BeatTrackerMultiFeature(essentia.arrayToVector(x), 208, 40);
const ticks = essentia.vectorToArray(out.ticks);
const used = process.cpuUsage(t0);
console.log(Array.from(ticks).map(t => t.toFixed(6)).join('\n'));
console.error('cpu', (used.user + used.system) / 1e6);
