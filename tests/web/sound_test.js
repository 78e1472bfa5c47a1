// The page's music, in the engine named by the first argument, served under a strict host policy
// (its scripts, workers and WebAssembly its own, nothing else), against what the window's player
// plays (build-web/music.wav: GStreamer's modplug with the player's settings):
// - made: every sample the page's music worker makes, the whole 168 s, is the player's, and as many;
// - played: what the page's music puts out, recorded behind it in the page's own audio graph, is
//   the player's sample for sample from the click at the start, and after seeks forwards and
//   backwards from the very sample of the moment sought;
// - heard again: after a seek while playing the music is heard again within 0.2 s of the seek's
//   frame. (Firefox took about 2 s where the page suspended and resumed its sound context.)
'use strict';

const fs = require('fs');
const path = require('path');
const { ROOT, STRICT_POLICY, fail, engineArgument, requireEngine, problem, report, serve, withBrowser, open } = require('./browser.js');

const ENGINE = engineArgument();
const WAV = path.join(ROOT, 'build-web/music.wav');
const RECORD = 44100; // frames compared after each start
const HEARD_AGAIN = 0.2; // s after the seek's frame is drawn
// Forwards far (from the demo's start), then backwards to moments a fast-forward of a few frames
// reaches, so that what is timed is the music's restart, not the demo's seek.
const SEEKS = [{ to: 80 }, { to: 0.4, timed: true }, { to: 1.2, timed: true }];

// An AudioWorklet that sends the page what reaches it, with the context frame of each block.
const RECORDER = `
class Recorder extends AudioWorkletProcessor {
  process(inputs) {
    const input = inputs[0];
    if (input.length === 2) this.port.postMessage({ frame: currentFrame, left: input[0].slice(), right: input[1].slice() });
    return true;
  }
}
registerProcessor('recorder', Recorder);
`;

// In the page: the reference's samples, and the recorder behind the page's music.
async function setUp() {
  const bytes = await (await fetch('reference.wav')).arrayBuffer();
  const view = new DataView(bytes);
  for (let at = 12; at + 8 <= bytes.byteLength; at += 8 + view.getUint32(at + 4, true)) {
    const id = String.fromCharCode(...new Uint8Array(bytes, at, 4));
    if (id === 'data') window.reference = new Int16Array(bytes, at + 8, view.getUint32(at + 4, true) / 2);
  }
  const context = page.sound.context;
  await context.audioWorklet.addModule('recorder.js');
  const recorder = new AudioWorkletNode(context, 'recorder', { channelCount: 2, channelCountMode: 'explicit' });
  window.recorded = [];
  recorder.port.onmessage = (event) => window.recorded.push(event.data);
  page.sound.node.connect(recorder);
  recorder.connect(context.destination); // silent: it puts nothing out
  return window.reference.length / 2;
}

// In the page: once the music plays from `sample`, the recorded frames from there on against the
// reference, until `count` have been compared.
function compareFrom({ sample, count }) {
  // Where the samples of a recorded block stand in the reference, if anywhere, for a failure.
  const whereInReference = (block) => {
    const found = [];
    for (let s = 0; s + block.left.length <= window.reference.length / 2 && found.length < 3; ++s) {
      let i = 0;
      while (i < block.left.length && Math.round(block.left[i] * 32768) === window.reference[2 * (s + i)]) ++i;
      if (i === block.left.length) found.push(s);
    }
    return found;
  };
  return new Promise((resolve, reject) => {
    const until = performance.now() + 60000;
    const check = () => {
      const segment = page.sound.segment;
      const playing = segment.sample === sample && segment.playing && segment.frame !== null;
      const recorded = window.recorded.length && window.recorded[window.recorded.length - 1].frame + 128 - segment.frame;
      if (!playing || recorded < count) {
        if (performance.now() > until) reject(new Error(`the music did not play ${count} frames from sample ${sample}: ${JSON.stringify(segment)}`));
        else setTimeout(check, 10);
        return;
      }
      let compared = 0;
      let differing = 0;
      let first = null;
      for (const block of window.recorded) {
        for (let i = 0; i < block.left.length; ++i) {
          const at = block.frame + i - segment.frame;
          if (at < 0 || compared >= count) continue;
          const expected = [window.reference[2 * (sample + at)], window.reference[2 * (sample + at) + 1]];
          const got = [Math.round(block.left[i] * 32768), Math.round(block.right[i] * 32768)];
          if (got[0] !== expected[0] || got[1] !== expected[1]) {
            ++differing;
            if (first === null) first = { at: sample + at, got, expected, block: block.frame, segment: segment.frame, found: whereInReference(block) };
          }
          ++compared;
        }
      }
      resolve({ compared, differing, first });
    };
    check();
  });
}

// In the page: every sample a music worker of the page's makes, against the reference.
function wholeMusic() {
  return new Promise((resolve, reject) => {
    page.wasm.music.then((module) => {
      const began = performance.now();
      const worker = new Worker('music.js');
      const channel = new MessageChannel();
      let length = null;
      let made = 0;
      let differing = 0;
      let first = null;
      channel.port2.onmessage = ({ data }) => {
        if (data.length !== undefined) {
          length = data.length;
        } else {
          for (let i = 0; i < data.samples.length; ++i) {
            if (data.samples[i] === window.reference[2 * data.at + i]) continue;
            ++differing;
            if (first === null) first = { at: data.at + (i >> 1), got: data.samples[i], expected: window.reference[2 * data.at + i] };
          }
          made += data.samples.length / 2;
        }
        if (length !== null && made === length) {
          worker.terminate();
          resolve({ length, differing, first, ms: performance.now() - began });
        }
      };
      worker.onmessage = ({ data }) => data.problem && reject(new Error(data.problem));
      worker.postMessage({ wasm: module, port: channel.port1, until: Infinity }, [channel.port1]);
    }, reject);
  });
}

// In the page: seeks to `to` and waits until the music is heard past `from` seconds, where it
// goes on; the milliseconds from the seek, and from the seek's frame drawn, as the page counts
// its seek (a seek's picture takes as long as the machine needs; its music must follow at once).
function seekAndListen({ to, from }) {
  return new Promise((resolve, reject) => {
    const began = performance.now();
    seek(to);
    const check = () => {
      const now = performance.now();
      const s = window.velmoPage;
      if (s.state === 'playing' && !s.seeking && s.seekTo === to && page.sound.position() > from + 0.02)
        resolve({ total: now - began, afterFrame: now - began - s.seekMs });
      else if (now - began > 60000) reject(new Error(`the music was not heard after a seek to ${to} s`));
      else setTimeout(check, 1);
    };
    check();
  });
}

async function main() {
  requireEngine(ENGINE);
  if (!fs.existsSync(WAV)) fail(`no ${WAV}: tools/web renders it`);
  const server = await serve({ headers: { 'Content-Security-Policy': STRICT_POLICY },
    replace: { 'reference.wav': fs.readFileSync(WAV), 'recorder.js': RECORDER } });
  try {
    await withBrowser(ENGINE, { sound: 'gesture' }, async (browser) => {
      console.log(browser.version);
      const page = await open(browser, `${server.url}?seed=7`);
      await page.waitFor(() => window.velmoPage && window.velmoPage.state === 'ready' && page.sound.ready, null, 120000,
        'the page did not get ready with its music');
      const referenceFrames = await page.evaluate(setUp);

      const whole = await page.evaluate(wholeMusic, null, 120000);
      if (whole.length !== referenceFrames || whole.differing)
        throw problem(`the page made ${whole.length} frames of music, the player ${referenceFrames}; ${whole.differing} samples ` +
          `differ, the first ${JSON.stringify(whole.first)}`);
      console.log(`made: ${whole.length} frames (${(whole.length / 44100).toFixed(4)} s) in ${(whole.ms / 1000).toFixed(2)} s, ` +
        "every sample the player's");

      await page.click('#start');
      const started = await page.waitForState(['playing', 'failed'], 60000);
      if (!started.withSound) throw problem(`the click did not start the music: ${await page.explain()}`);
      const fromStart = await page.evaluate(compareFrom, { sample: 0, count: RECORD });
      if (fromStart.differing) throw problem(`from the start ${fromStart.differing} of ${RECORD} frames differ, the first ${JSON.stringify(fromStart.first)}`);
      console.log(`played from the click: ${fromStart.compared} frames from sample 0, each the player's`);

      for (const { to, timed } of SEEKS) {
        await page.evaluate(() => (window.recorded = []));
        // The page shows the frame sought and plays on from the next one.
        const sample = (Math.floor(to / 0.04 + 1e-6) + 1) * 1764;
        const heard = await page.evaluate(seekAndListen, { to, from: sample / 44100 });
        const played = await page.evaluate(compareFrom, { sample, count: RECORD });
        if (played.differing)
          throw problem(`after a seek to ${to} s ${played.differing} of ${RECORD} frames differ, the first ${JSON.stringify(played.first)}`);
        console.log(`a seek to ${to} s: heard again ${heard.total.toFixed(0)} ms after the seek, ${heard.afterFrame.toFixed(0)} ms ` +
          `after its frame was drawn; ${played.compared} frames from sample ${sample}, each the player's`);
        if (timed && heard.afterFrame > HEARD_AGAIN * 1000)
          throw problem(`after a seek to ${to} s while playing the music was heard again only ${heard.afterFrame.toFixed(0)} ms after ` +
            `the seek's frame was drawn (at most ${HEARD_AGAIN * 1000} ms); ${await page.explain()}`);
      }
    });
  } finally {
    server.close();
  }
}

main().catch(report);
