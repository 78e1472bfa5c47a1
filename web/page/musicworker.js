// The music worker, after emscripten's glue in music.js (web/musicmaker.cpp): composes the
// module and plays it through libmodplug as the window's player does, a piece of about a second
// at a time, each sent the moment it is made to the music player on the audio thread
// (musicplayer.js), through the port the page gives with the WebAssembly. It makes what the page
// asks for ({ until: frames }) and rests; the page asks for the rest once the demo is built.
'use strict';

const READS = 38; // of 1152 frames: a piece of 43,776 frames, as musicplayer.js counts them
const BURST_MS = 20; // between two looks at the page's messages

let player = null;
let length = 0;
let made = 0;
let wanted = 0;
let ready = false;
let making = false;
const nextBurst = new MessageChannel();

function makeBurst() {
  const until = performance.now() + BURST_MS;
  while (made < Math.min(wanted, length) && performance.now() < until) {
    const frames = _music_make(READS);
    if (!frames) {
      length = made; // the song ended before its length
      player.postMessage({ length });
      break;
    }
    const first = _music_samples() >> 1;
    const samples = HEAP16.slice(first, first + frames * 2);
    player.postMessage({ at: made, samples }, [samples.buffer]);
    made += frames;
  }
  postMessage({ made });
  making = made < Math.min(wanted, length);
  if (making) nextBurst.port2.postMessage(0);
}
nextBurst.port1.onmessage = makeBurst;

function want(frames) {
  wanted = Math.max(wanted, frames);
  if (ready && !making && made < Math.min(wanted, length)) {
    making = true;
    nextBurst.port2.postMessage(0);
  }
}

Module.onRuntimeInitialized = () => {
  const problem = UTF8ToString(_music_open());
  if (problem) {
    postMessage({ problem });
    return;
  }
  length = _music_frames();
  player.postMessage({ length });
  postMessage({ length });
  ready = true;
  want(0);
};

onmessage = (event) => {
  const { wasm, port, until } = event.data;
  if (port) player = port;
  if (wasm) takeWasm(wasm);
  if (until !== undefined) want(until);
};
