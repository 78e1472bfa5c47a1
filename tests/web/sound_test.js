// The page's music as the engine named by the first argument decodes it (data/music.mp3, through
// Web Audio and the page's decodeMusic, which takes off the encoder's delay where the engine
// leaves it) against the samples the player's decoder renders (build-web/music.wav, what the window
// plays): it starts on the same sample, lasts as long, and is the same music.
'use strict';

const fs = require('fs');
const path = require('path');
const { ROOT, fail, engineArgument, requireEngine, report, serve, withBrowser, open } = require('./browser.js');

const ENGINE = engineArgument();

const RATE = 44100;
const WAV = path.join(ROOT, 'build-web/music.wav');
const SEARCH = 4000; // samples of lag looked at either way (90 ms)
const MAX_LAG = 1; // sample

// The left channel of a 16-bit stereo WAV as floats, and its length in samples.
function readWav(file) {
  const bytes = fs.readFileSync(file);
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'fmt ' && (bytes.readUInt16LE(at + 10) !== 2 || bytes.readUInt32LE(at + 12) !== RATE || bytes.readUInt16LE(at + 22) !== 16))
      fail(`${file} is not 16-bit stereo at ${RATE} Hz`);
    if (id === 'data') {
      const frames = Math.floor(size / 4);
      const left = new Float32Array(frames);
      for (let i = 0; i < frames; ++i) left[i] = bytes.readInt16LE(at + 8 + i * 4) / 32768;
      return left;
    }
    at += 8 + size;
  }
  fail(`${file} has no data chunk`);
}

// The lag of `b` against `a` (b(i + lag) ~ a[i]) with the highest correlation over a stretch of
// music, and that correlation, normalised.
function bestLag(a, b, from, length) {
  let best = { lag: 0, correlation: -Infinity };
  for (let lag = -SEARCH; lag <= SEARCH; ++lag) {
    let ab = 0, aa = 0, bb = 0;
    for (let i = from; i < from + length; ++i) {
      const bi = b(i + lag);
      ab += a[i] * bi;
      aa += a[i] * a[i];
      bb += bi * bi;
    }
    const correlation = ab / Math.sqrt(aa * bb);
    if (correlation > best.correlation) best = { lag, correlation };
  }
  return best;
}

async function main() {
  requireEngine(ENGINE);
  if (!fs.existsSync(WAV)) fail(`no ${WAV}: tools/web renders it`);
  const reference = readWav(WAV);
  const onset = reference.findIndex((x) => Math.abs(x) > 0.01);
  // The first notes, and a stretch in the middle of the demo: half a second each, with room
  // for the lags either side.
  const windows = [onset + SEARCH, 80 * RATE].map((at) => ({ at, length: RATE / 2 }));
  const server = await serve();
  let decoded;
  try {
    decoded = await withBrowser(ENGINE, {}, async (browser) => {
      console.log(browser.version);
      const page = await open(browser, `${server.url}?frame=-24`);
      return page.evaluate(async ({ rate, windows, search }) => {
        const bytes = new Uint8Array(await (await fetch('data/music.mp3')).arrayBuffer());
        const buffer = await decodeMusic(new OfflineAudioContext(2, rate, rate), bytes); // page.js's
        const left = buffer.getChannelData(0);
        const pieces = windows.map((w) => Array.from(left.subarray(w.at - search, w.at + w.length + search)));
        return { length: buffer.length, pieces };
      }, { rate: RATE, windows, search: SEARCH }, 120000);
    });
  } finally {
    server.close();
  }

  const lengthDifference = (decoded.length - reference.length) / RATE;
  const [start, middle] = windows.map((w, k) => {
    // The decoded piece starts SEARCH samples before the window.
    const piece = Float32Array.from(decoded.pieces[k]);
    return bestLag(reference, (i) => piece[i - w.at + SEARCH], w.at, w.length);
  });
  console.log(`decoded ${(decoded.length / RATE).toFixed(4)} s, the player's ${(reference.length / RATE).toFixed(4)} s; ` +
    `lag at the first notes ${start.lag} samples (correlation ${start.correlation.toFixed(3)}), ` +
    `at 80 s ${middle.lag} samples (correlation ${middle.correlation.toFixed(3)})`);
  if (Math.abs(lengthDifference) > 0.04) fail(`the page's music lasts ${lengthDifference.toFixed(3)} s longer than the player's`);
  for (const [where, found] of [['the first notes', start], ['80 s', middle]]) {
    if (Math.abs(found.lag) > MAX_LAG) fail(`at ${where} the page's music is ${found.lag} samples (${(found.lag / 44.1).toFixed(1)} ms) off the player's`);
    if (found.correlation < 0.95) fail(`at ${where} the page's music is not the player's: correlation ${found.correlation.toFixed(3)}`);
  }
}

main().catch(report);
