// The page's clips as video, a module of its own fetched the first time a clip
// is saved where the browser has WebCodecs: the clip's pictures, each with the
// program time it was shown at, scaled up by a whole number (each pixel a
// square of pixels), encoded as VP8, and its tones as the square waves the
// page sounds, encoded as Opus where the browser can, muxed into a WebM file
// whose times are the program's, from the clip's start.
import { ArrayBufferTarget, Muxer } from 'webm-muxer';

// Each picture is this many pixels wide and high on the video.
export const scale = 2;
const width = 320 * scale;
const height = 200 * scale;
// A key frame at least this often, in microseconds of program time, so that a player can seek.
const keyEveryUs = 2e6;
// Pictures waiting in the encoder, at most.
const queued = 8;

export function available() {
  return typeof VideoEncoder === 'function' && typeof VideoFrame === 'function';
}

const sampleRate = 48000;
// Sound is encoded this many samples at a time.
const samplesEach = 4800;
const opus = { codec: 'opus', sampleRate: sampleRate, numberOfChannels: 1, bitrate: 96000 };

// The tones from fromUs to toUs as samples: one voice, each tone until its end or the next one's start, its
// square wave going on from the phase the last left.
function toneSamples(tones, gain, fromUs, toUs) {
  const samples = new Float32Array(Math.round((toUs - fromUs) * sampleRate / 1e6));
  let phase = 0;
  tones.forEach(function (tone, n) {
    const first = Math.max(0, Math.round((tone.startUs - fromUs) * sampleRate / 1e6));
    let end = Math.round((tone.startUs + tone.durationUs - fromUs) * sampleRate / 1e6);
    if (n + 1 < tones.length) end = Math.min(end, Math.round((tones[n + 1].startUs - fromUs) * sampleRate / 1e6));
    end = Math.min(end, samples.length);
    const step = tone.hz / sampleRate;
    for (let i = first; i < end; ++i) {
      samples[i] = phase < 0.5 ? gain : -gain;
      phase = (phase + step) % 1;
    }
  });
  return samples;
}

// The tones' samples encoded, each chunk to the muxer.
async function encodeTones(muxer, samples, fromUs) {
  let failed = null;
  const encoder = new AudioEncoder({
    output: (chunk, meta) => muxer.addAudioChunk(chunk, meta),
    error: (error) => { failed = error; },
  });
  encoder.configure(opus);
  for (let first = 0; first < samples.length && failed === null; first += samplesEach) {
    const part = samples.subarray(first, Math.min(samples.length, first + samplesEach));
    const data = new AudioData({ format: 'f32', sampleRate: sampleRate, numberOfChannels: 1,
      numberOfFrames: part.length, timestamp: fromUs + Math.round(first * 1e6 / sampleRate), data: part });
    encoder.encode(data);
    data.close();
    while (encoder.encodeQueueSize > queued && failed === null) {
      await new Promise((resolve) => encoder.addEventListener('dequeue', resolve, { once: true }));
    }
  }
  if (failed === null) await encoder.flush().catch((error) => { failed = error; });
  if (encoder.state !== 'closed') encoder.close();
  if (failed !== null) throw failed;
}

// The browser encodes Opus.
async function sounds() {
  if (typeof AudioEncoder !== 'function' || typeof AudioData !== 'function') return false;
  return (await AudioEncoder.isConfigSupported(opus)).supported === true;
}

// run: the clip's run, as { colours: four RGBA colours (16 bytes), shown: [{ atUs, packed }], tones: [{ startUs,
// durationUs, hz }], gain } with each picture four pixels a byte, the first in the low bits, and each tone's
// square wave of amplitude gain; the video ends at toUs with the last picture held.
export async function encode(run, toUs) {
  const config = { codec: 'vp8', width: width, height: height, bitrate: 4e6, framerate: 60, latencyMode: 'quality' };
  const support = await VideoEncoder.isConfigSupported(config);
  if (!support.supported) throw new Error('the browser cannot encode VP8');
  const target = new ArrayBufferTarget();
  const withSound = await sounds();
  const muxer = new Muxer({ target: target, video: { codec: 'V_VP8', width: width, height: height, frameRate: 60 },
    audio: withSound ? { codec: 'A_OPUS', sampleRate: sampleRate, numberOfChannels: 1 } : undefined,
    firstTimestampBehavior: 'offset' });
  let failed = null;
  const encoder = new VideoEncoder({
    output: (chunk, meta) => muxer.addVideoChunk(chunk, meta),
    error: (error) => { failed = error; },
  });
  encoder.configure(config);
  const colours = new Uint32Array(run.colours.buffer.slice(0, 16));
  const rgba = new Uint32Array(width * height);
  const shown = run.shown;
  let lastKeyUs = -Infinity;
  for (let n = 0; n <= shown.length && failed === null; ++n) {
    // The last picture again at the clip's end, so that the video lasts to there.
    const last = n === shown.length;
    if (last && (shown.length === 0 || toUs <= shown[n - 1].atUs)) break;
    const picture = shown[last ? n - 1 : n];
    const atUs = last ? toUs : picture.atUs;
    const packed = picture.packed;
    for (let y = 0; y < 200; ++y) {
      const row = y * scale * width;
      for (let x = 0; x < 320; ++x) {
        const i = y * 320 + x;
        const colour = colours[(packed[i >> 2] >> ((i & 3) * 2)) & 3];
        rgba.fill(colour, row + x * scale, row + x * scale + scale);
      }
      for (let copy = 1; copy < scale; ++copy) rgba.copyWithin(row + copy * width, row, row + width);
    }
    const frame = new VideoFrame(rgba, { format: 'RGBA', codedWidth: width, codedHeight: height, timestamp: atUs });
    const keyFrame = atUs - lastKeyUs >= keyEveryUs;
    if (keyFrame) lastKeyUs = atUs;
    encoder.encode(frame, { keyFrame: keyFrame });
    frame.close();
    while (encoder.encodeQueueSize > queued && failed === null) {
      await new Promise((resolve) => encoder.addEventListener('dequeue', resolve, { once: true }));
    }
  }
  if (failed === null) await encoder.flush().catch((error) => { failed = error; });
  if (encoder.state !== 'closed') encoder.close();
  if (failed !== null) throw failed;
  const fromUs = shown.length > 0 ? shown[0].atUs : toUs;
  if (withSound && toUs > fromUs) await encodeTones(muxer, toneSamples(run.tones, run.gain, fromUs, toUs), fromUs);
  muxer.finalize();
  return new Blob([target.buffer], { type: 'video/webm' });
}
