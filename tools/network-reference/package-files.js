// What the scripts that run the basic-pitch package share: reading the WAV files they hear and loading
// the package's network from its own files. TensorFlow.js and the package's folder are the caller's, each
// script finding them in its own node_modules.
'use strict';
const fs = require('fs');
const path = require('path');

// The samples of a WAV file of 22,050 Hz mono 16-bit (anything else is refused), as 16-bit integers.
function readWav(file) {
  const b = fs.readFileSync(file);
  if (b.toString('ascii', 0, 4) !== 'RIFF' || b.toString('ascii', 8, 12) !== 'WAVE') throw new Error(file + ': not a WAV file');
  let at = 12, fmt = null, data = null;
  while (at + 8 <= b.length) {
    const id = b.toString('ascii', at, at + 4), size = b.readUInt32LE(at + 4);
    if (id === 'fmt ') fmt = { channels: b.readUInt16LE(at + 10), rate: b.readUInt32LE(at + 12), bits: b.readUInt16LE(at + 22) };
    if (id === 'data') data = b.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  if (!fmt || !data || fmt.channels !== 1 || fmt.rate !== 22050 || fmt.bits !== 16) throw new Error(file + ': not 22,050 Hz mono 16-bit');
  const samples = new Int16Array(data.length / 2);
  for (let i = 0; i < samples.length; i++) samples[i] = data.readInt16LE(2 * i);
  return samples;
}

// The package's graph model, from model.json and its shard in the package's model folder (the folder of
// @spotify/basic-pitch/package.json, then "model"), through the caller's TensorFlow.js.
async function loadModel(tf, packageFolder) {
  const dir = path.join(packageFolder, 'model');
  const json = JSON.parse(fs.readFileSync(path.join(dir, 'model.json'), 'utf8'));
  const shard = fs.readFileSync(path.join(dir, json.weightsManifest[0].paths[0]));
  return tf.loadGraphModel({
    load: async () => ({
      modelTopology: json.modelTopology, format: json.format, generatedBy: json.generatedBy,
      convertedBy: json.convertedBy, signature: json.signature, weightSpecs: json.weightsManifest[0].weights,
      weightData: shard.buffer.slice(shard.byteOffset, shard.byteOffset + shard.byteLength),
    }),
  });
}

module.exports = { readWav, loadModel };
