// The page's clips as video, a module of its own fetched the first time a clip
// is saved where the browser has WebCodecs: the clip's pictures, each with the
// program time it was shown at, scaled up by a whole number (each pixel a
// square of pixels), encoded as VP8 and muxed into a WebM file whose times are
// the program's, from the clip's start.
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

// pictures: the clip's run, as { colours: four RGBA colours (16 bytes), shown: [{ atUs, packed }] } with each
// picture four pixels a byte, the first in the low bits; the video ends at toUs with the last picture held.
export async function encode(pictures, toUs) {
  const config = { codec: 'vp8', width: width, height: height, bitrate: 4e6, framerate: 60, latencyMode: 'quality' };
  const support = await VideoEncoder.isConfigSupported(config);
  if (!support.supported) throw new Error('the browser cannot encode VP8');
  const target = new ArrayBufferTarget();
  const muxer = new Muxer({ target: target, video: { codec: 'V_VP8', width: width, height: height, frameRate: 60 },
    firstTimestampBehavior: 'offset' });
  let failed = null;
  const encoder = new VideoEncoder({
    output: (chunk, meta) => muxer.addVideoChunk(chunk, meta),
    error: (error) => { failed = error; },
  });
  encoder.configure(config);
  const colours = new Uint32Array(pictures.colours.buffer.slice(0, 16));
  const rgba = new Uint32Array(width * height);
  const shown = pictures.shown;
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
  muxer.finalize();
  return new Blob([target.buffer], { type: 'video/webm' });
}
