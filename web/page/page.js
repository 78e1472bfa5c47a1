// The page around the demo: loads the module, has the pictures and the music made in workers
// from the same C++ as the native build (the music plays through sound.js), letterboxes the
// canvas, starts on the first click, tap or key where the browser asks for one, pauses and seeks
// as a video player does, and shows the end and whatever went wrong. The demo itself is C++
// (web/page.cpp), driven from here in the order web/page.h gives.
'use strict';

const $ = (id) => document.getElementById(id);
const stage = $('stage');

const DEMO_SECONDS = 168;
const FRAME_SECONDS = 0.04;
const DEMO_FRAMES = Math.round(DEMO_SECONDS / FRAME_SECONDS);
const SNAPSHOT_FRAMES = 250; // a snapshot of the demo every 10 s: a seek fast-forwards 10 s at most
const CONTROLS_IDLE_MS = 2000;
const RESTORE_WAIT_MS = 5000; // a lost context not given back by then is offered a reload

// What the tests and benchmarks read: how far the page got, and when.
const status = (window.velmoPage = { state: 'loading', message: '', notices: [], clickTime: 0, firstFrameTime: 0,
  withSound: false, framesPresented: 0, scriptSeconds: 0, soundSeconds: 0, refreshTime: 0, paused: false,
  seeking: false, seekMs: 0, seekTo: 0, seconds: 0, snapshotFrames: 0, seed: 0, keys: [] });

function fail(text) {
  status.state = 'failed';
  status.message = text;
  for (const id of ['start', 'end', 'fullscreen', 'controls', 'seeking', 'lost']) $(id).hidden = true;
  $('message').textContent = text;
  $('message').hidden = false;
}

// Something the demo goes on without (a picture, the sound, a parameter): said over the page.
function notice(text) {
  if (status.notices.includes(text)) return;
  status.notices.push(text);
  $('notice').textContent = status.notices.join(' ');
  $('notice').hidden = false;
}

// The next task without the 4 ms that browsers put between nested timeouts.
const nextTask = (() => {
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  return () => new Promise((resolve) => {
    waiting.push(resolve);
    channel.port2.postMessage(0);
  });
})();
const nextRefresh = () => new Promise((resolve) => requestAnimationFrame(resolve));

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`Cannot load ${src}: the site is incomplete or the server refused it`));
    document.head.appendChild(script);
  });
}

// The WebAssembly of `name`, compiled while it downloads where the server gives its type
// (application/wasm), as it should; fetched, then compiled, where it does not. Throws an error
// naming the file.
async function compileWasm(name) {
  let response;
  try {
    response = await fetch(name);
  } catch (error) {
    throw new Error(`Cannot load ${name}: ${error.message}`);
  }
  if (!response.ok) throw new Error(`Cannot load ${name}: HTTP ${response.status} ${response.statusText}`.trim());
  try {
    if (WebAssembly.compileStreaming && response.headers.get('Content-Type') === 'application/wasm')
      return await WebAssembly.compileStreaming(response);
    return await WebAssembly.compile(await response.arrayBuffer());
  } catch (error) {
    throw cannotStart(name, error);
  }
}

// Why the WebAssembly `name` cannot start: the site's policy where it forbids WebAssembly (which
// the browser words as a compiler's or a script's fault), else the browser's own reason.
function cannotStart(name, error) {
  if (!webAssemblyAllowed())
    return new Error("The site's Content-Security-Policy does not let the page run WebAssembly, which the demo is: " +
      "its script-src needs 'wasm-unsafe-eval'.");
  return new Error(`Cannot start ${name}: ${error.message || error}`);
}

// Whether the page may run WebAssembly: the smallest module, compiled and instantiated (WebKit
// refuses only the latter).
function webAssemblyAllowed() {
  try {
    new WebAssembly.Instance(new WebAssembly.Module(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0])));
    return true;
  } catch {
    return false;
  }
}

// The demo's pictures and the procedural texture that is slowest to paint, made by a worker
// (pictures.js) from the compiled pictures.wasm: resolves with { files: name → BMP bytes,
// textures: [{ texture, size, bytes }] }, calling `onPicture(count of pictures)` as each arrives. A worker that
// cannot make them is named in a notice, and the demo goes on without them.
function makePictures(wasm, onPicture) {
  const made = { files: {}, textures: [] };
  const without = (why) => notice(`The pictures cannot be made here (${why}): the demo goes on without them.`);
  return new Promise((resolve) => {
    const worker = new Worker('pictures.js');
    worker.onerror = (event) => {
      without(`pictures.js: ${event.message || 'the worker did not start'}`);
      resolve(made);
    };
    worker.onmessage = ({ data }) => {
      if (data.problem) without(`pictures.wasm: ${data.problem}`);
      else if (data.name) made.files[data.name] = data.bytes;
      else if (data.texture) made.textures.push(data);
      if (data.name) onPicture(data.of);
      if (data.problem || data.done) {
        worker.terminate();
        resolve(made);
      }
    };
    wasm.then((module) => worker.postMessage({ wasm: module }), (error) => {
      without(error.message);
      worker.terminate();
      resolve(made);
    });
  });
}

// The canvas's box inside the stage at the demo's aspect, as the window letterboxes its view,
// on whole pixels of the screen, so that the browser shows the picture as drawn and does not
// resample it; returns its size in those pixels.
function letterbox(canvas, aspect) {
  const scale = devicePixelRatio;
  let width = stage.clientWidth;
  let height = width / aspect;
  if (height > stage.clientHeight) {
    height = stage.clientHeight;
    width = height * aspect;
  }
  const pixels = [Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale))];
  canvas.style.position = 'absolute';
  canvas.style.margin = '0'; // the stylesheet centres it by its margins until measured here
  canvas.style.left = `${Math.floor((stage.clientWidth * scale - pixels[0]) / 2) / scale}px`;
  canvas.style.top = `${Math.floor((stage.clientHeight * scale - pixels[1]) / 2) / scale}px`;
  canvas.style.width = `${pixels[0] / scale}px`;
  canvas.style.height = `${pixels[1] / scale}px`;
  return pixels;
}

// Not in a frame that was not given the permission, nor on a phone that keeps it for videos.
const fullscreenAllowed = () => !!(document.fullscreenEnabled || document.webkitFullscreenEnabled);

function toggleFullscreen() {
  if (!fullscreenAllowed()) return;
  if (document.fullscreenElement) document.exitFullscreen();
  else if (stage.requestFullscreen) stage.requestFullscreen().catch((error) => notice(`No full screen: ${error.message}.`));
  else if (stage.webkitRequestFullscreen) stage.webkitRequestFullscreen();
}

// The instance that plays, and how it stands.
const page = {
  velmo: null, // the module instance of the current play
  sound: null,
  wasm: null, // name → the compiled WebAssembly, a promise, fetched at once
  pictures: null, // what the pictures worker made (makePictures), a promise
  frameMode: false,
  started: false, // velmo_play has run: refreshes drive the demo
  clockRunning: false, // the demo's clock and the music go on
  pauses: new Set(), // why it stands still: 'user', 'hidden', 'context'
  ended: false,
  playFrom: null, // after a seek: the frame real time takes over at
  heldFrame: null, // the frame a seek drew, while it is the one shown
  base: null, // this instance's memory just after it was built: frame 0
  query: '', // the address's switches with the seed this play draws with
  originalSearch: location.search,
};

function call(velmo, name, ...args) {
  const types = args.map((a) => (typeof a === 'string' ? 'string' : 'number'));
  return velmo.ccall(name, 'string', types, args);
}

function check(velmo, name, ...args) {
  const problem = call(velmo, name, ...args);
  if (problem) throw new Error(problem);
}

// A new instance of the module, from the velmo.wasm compiled once for every instance; one that
// cannot start names velmo.wasm, or the site's policy that forbids WebAssembly.
async function makeInstance(options) {
  const module = await page.wasm.velmo;
  return new Promise((resolve, reject) => {
    const failed = (error) => reject(cannotStart('velmo.wasm', error));
    const instantiateWasm = (imports, receive) => {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance), failed);
      return {};
    };
    createVelmo({ ...options, instantiateWasm }).then(resolve, failed);
  });
}

// The pictures as the demo reads them, files in ./data/, and the textures made beforehand; one
// a task.
async function writeData(velmo, made) {
  velmo.FS.mkdir('/data');
  for (const [name, bytes] of Object.entries(made.files)) {
    velmo.FS.writeFile(`/data/${name}`, bytes);
    await nextTask();
  }
  for (const { texture, size, bytes } of made.textures) {
    const at = velmo._malloc(bytes.length);
    velmo.HEAPU8.set(bytes, at);
    velmo._velmo_provide_texture(texture, size, at, bytes.length);
    velmo._free(at);
  }
}

// --- Snapshots: the demo's memory at a frame, on the capture clock, as a fast-forward leaves it.
// A seek puts one back and fast-forwards from there. This instance keeps its memory at frame 0;
// a scout (a second instance started from that memory, fast-forwarding through the whole demo
// in the time the page can spare) keeps every 10 s the blocks that differ from it.

const BLOCK = 16384;

function wholeMemory(velmo, frame) {
  const end = velmo._velmo_memory_end();
  const bytes = new Uint8Array((end + 3) & ~3); // whole words, to compare a word at a time
  bytes.set(velmo.HEAPU8.subarray(0, end));
  return { frame, end, bytes };
}

// The blocks of the scout's memory that differ from `base`, as a snapshot of `frame`: compared in
// the page's spare time a few at a time, while the scout stands still.
async function changedBlocks(velmo, frame, base) {
  const end = velmo._velmo_memory_end();
  const baseWords = new Uint32Array(base.bytes.buffer, 0, base.bytes.length >> 2);
  const blocks = [];
  for (let start = 0; start < end; ) {
    const spare = await idleTime(); // before now() is read: the wait may outlast the slice
    const until = performance.now() + spare;
    const words = new Uint32Array(velmo.HEAPU8.buffer, 0, velmo.HEAPU8.length >> 2);
    for (let n = 0; start < end && (n % 16 || performance.now() < until); ++n, start += BLOCK) {
      const stop = Math.min(end, start + BLOCK);
      let same = stop <= base.end && stop % 4 === 0;
      for (let w = start >> 2; same && w < stop >> 2; ++w) same = words[w] === baseWords[w];
      if (!same) blocks.push(start);
    }
  }
  const heap = velmo.HEAPU8;
  const data = new Uint8Array(blocks.reduce((n, start) => n + Math.min(BLOCK, end - start), 0));
  let at = 0;
  for (const start of blocks) {
    const piece = heap.subarray(start, Math.min(end, start + BLOCK));
    data.set(piece, at);
    at += piece.length;
  }
  return { frame, end, base, blocks, data };
}

// Puts the memory of `snapshot` into `velmo`, but for the bytes of its own WebGL context.
function restore(velmo, snapshot) {
  const kept = [];
  const regions = new Uint32Array(velmo.HEAPU8.buffer, velmo._velmo_kept(), 6);
  for (let i = 0; regions[i + 1]; i += 2) kept.push([regions[i], velmo.HEAPU8.slice(regions[i], regions[i] + regions[i + 1])]);
  if (snapshot.end > velmo.HEAPU8.length) velmo._velmo_reserve(snapshot.end);
  const heap = velmo.HEAPU8;
  if (snapshot.bytes) {
    heap.set(snapshot.bytes.subarray(0, snapshot.end));
  } else {
    heap.set(snapshot.base.bytes.subarray(0, Math.min(snapshot.base.end, snapshot.end)));
    let at = 0;
    for (const start of snapshot.blocks) {
      const length = Math.min(BLOCK, snapshot.end - start);
      heap.set(snapshot.data.subarray(at, at + length), start);
      at += length;
    }
  }
  for (const [address, bytes] of kept) heap.set(bytes, address);
  check(velmo, 'velmo_restored');
}

const scout = { snapshots: [], busy: false }; // busy: a seek has the main thread

// The milliseconds the scout may take now: what the page can spare, or a short slice when it has
// spared nothing for a while, so that the demo playing keeps its frames and the snapshots
// still come. Never long at a time: Firefox's idle periods run up to 50 ms, and a refresh late by
// that much leaves the script behind the music.
const SCOUT_SLICE_MS = 4;
const SCOUT_MOST_MS = 8;
function idleTime() {
  if (!window.requestIdleCallback) return new Promise((resolve) => setTimeout(() => resolve(SCOUT_SLICE_MS), 25)); // Safari
  return new Promise((resolve) => requestIdleCallback((deadline) =>
    resolve(deadline.didTimeout ? SCOUT_SLICE_MS : Math.min(SCOUT_MOST_MS, deadline.timeRemaining())), { timeout: 50 }));
}

// The scout starts from this instance's own memory at frame 0, so it builds nothing, and its
// snapshots hold what differs from that memory.
async function runScout() {
  const velmo = await makeInstance({ print: () => {}, printErr: () => {}, keepTextures: false, sound: { start() {}, position: () => 0 } });
  check(velmo, 'velmo_configure', page.query);
  check(velmo, 'velmo_open', '#scout', 2, 2);
  restore(velmo, page.base);
  const base = page.base;
  for (let frame = SNAPSHOT_FRAMES; frame < DEMO_FRAMES; frame += SNAPSHOT_FRAMES) {
    for (;;) {
      const spare = await idleTime();
      if (!scout.busy && spare > 1 && velmo._velmo_fast_forward(frame, spare - 1) === 0) break;
    }
    scout.snapshots.push(await changedBlocks(velmo, frame, base));
    status.snapshotFrames = frame;
  }
}

// The snapshot closest before `frame`: the scout's, or this instance's own frame 0.
function snapshotBefore(frame) {
  let best = page.base;
  for (const s of scout.snapshots) if (s.frame <= frame && s.frame > best.frame) best = s;
  return best;
}

// --- Playing, pausing, seeking.

function shouldRun() {
  return page.started && !page.ended && page.pauses.size === 0 && !status.seeking;
}

// Brings the demo's clock and the music to what shouldRun() says, one step at a time, as the
// browser's answers about the sound arrive. A call while a pass runs asks for another pass: the
// running one may already have read what has changed since.
let reconciling = null;
let reconcileAgain = false;
function reconcile() {
  reconcileAgain = true;
  if (!reconciling) {
    reconciling = (async () => {
      while (reconcileAgain) {
        reconcileAgain = false;
        await reconcileNow();
      }
    })().finally(() => (reconciling = null));
  }
  return reconciling;
}

async function reconcileNow() {
  try {
    for (;;) {
      const want = shouldRun();
      const sound = status.withSound ? page.sound : null;
      if (want && !page.clockRunning) {
        if (sound) sound.resume();
        if (!shouldRun()) continue;
        if (page.playFrom !== null) {
          check(page.velmo, 'velmo_play', status.withSound ? 1 : 0, page.playFrom);
          page.playFrom = null;
        } else {
          page.velmo._velmo_pause(0);
        }
        page.clockRunning = true;
        page.heldFrame = null;
        requestAnimationFrame(refresh);
      } else if (!want && page.clockRunning) {
        page.velmo._velmo_pause(1);
        page.clockRunning = false;
        if (sound && page.started) sound.pause();
      } else if (!want && sound && sound.playing) {
        sound.pause();
      } else {
        break;
      }
    }
  } catch (error) {
    fail(error.message);
  }
  showState();
}

function pause(reason) {
  page.pauses.add(reason);
  reconcile();
}

function resume(reason) {
  page.pauses.delete(reason);
  reconcile();
}

function togglePause() {
  if (!page.started || status.state === 'failed') return;
  if (page.ended) {
    playAgain();
    return;
  }
  if (page.pauses.has('user')) resume('user');
  else pause('user');
}

// The moment shown, in seconds of the demo: the picture's, which the music heard may be frames away from.
function momentSeconds() {
  if (page.heldFrame !== null) return page.heldFrame * FRAME_SECONDS;
  return page.velmo._velmo_shown_seconds();
}

// A seek: the last position asked for wins, however many arrive while one runs.
let seekTarget = null;
async function seek(seconds) {
  if (!page.started || status.state === 'failed' || page.frameMode) return;
  seekTarget = Math.min(Math.max(0, seconds), DEMO_SECONDS);
  status.seekTo = seekTarget;
  showTime(seekTarget);
  if (status.seeking) return;
  status.seeking = true;
  const began = performance.now();
  scout.busy = true;
  $('seeking').hidden = false;
  try {
    // The clock stops at once and the music with it; the sound context runs on (suspended and
    // resumed, it costs Firefox about a second of silence).
    reconcile();
    if (page.sound) page.sound.stop();
    keysDown.clear(); // the memory put back holds no key
    while (seekTarget !== null) {
      const frame = Math.min(Math.floor(seekTarget / FRAME_SECONDS + 1e-6), DEMO_FRAMES - 1);
      seekTarget = null;
      restore(page.velmo, snapshotBefore(frame));
      while (seekTarget === null && page.velmo._velmo_fast_forward(frame, 25) > 0) await nextTask();
      if (seekTarget !== null) continue;
      check(page.velmo, 'velmo_hold_frame', frame);
      page.heldFrame = frame;
      page.playFrom = frame + 1;
    }
    // The last frame held, the demo is over, as when it plays to its end.
    page.ended = page.playFrom >= page.velmo._velmo_to();
    $('end').hidden = !page.ended;
    status.seekMs = performance.now() - began;
  } catch (error) {
    fail(error.message);
    return;
  } finally {
    status.seeking = false;
    scout.busy = false;
    $('seeking').hidden = true;
  }
  status.framesPresented = page.velmo._velmo_frames_presented();
  reconcile();
}

function playAgain() {
  page.pauses.delete('user');
  seek(page.velmo._velmo_from() * FRAME_SECONDS);
}

function refresh() {
  if (!page.clockRunning) return;
  const velmo = page.velmo;
  const began = performance.now();
  try {
    check(velmo, 'velmo_refresh');
    status.refreshTime += performance.now() - began;
  } catch (error) {
    page.clockRunning = false;
    if (page.sound) page.sound.stop();
    fail(error.message);
    return;
  }
  if (!status.firstFrameTime && velmo._velmo_frames_presented() > 0) status.firstFrameTime = performance.now();
  status.framesPresented = velmo._velmo_frames_presented();
  status.scriptSeconds = velmo._velmo_script_seconds();
  if (status.withSound) status.soundSeconds = page.sound.position();
  showTime(momentSeconds());
  if (velmo._velmo_running()) {
    requestAnimationFrame(refresh);
    return;
  }
  page.clockRunning = false;
  page.ended = true;
  if (page.sound) page.sound.stop();
  $('end').hidden = false;
  showState();
}

// --- What the page shows of it: the state for the tests, the controls, the address.

function showState() {
  if (status.state === 'failed' || page.frameMode) return;
  const paused = page.started && !page.ended && page.pauses.size > 0;
  status.paused = paused;
  if (page.started) status.state = page.ended ? 'ended' : paused ? 'paused' : 'playing';
  const play = $('play');
  const playing = page.started && !page.ended && !page.pauses.has('user');
  play.classList.toggle('paused', !playing);
  play.setAttribute('aria-label', playing ? 'Pause' : 'Play');
  play.title = playing ? 'Pause (K)' : 'Play (K)';
  if (page.started) showMoment();
  if (page.ended && !status.seeking) showTime(page.velmo._velmo_to() * FRAME_SECONDS);
  showControls(); // they go 2 s after play begins, however long the sound took to resume
}

const clock = (seconds) => {
  const s = Math.max(0, Math.floor(seconds + 1e-6));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
};

function showTime(seconds) {
  const slider = $('seek');
  if (!dragging || status.seeking) slider.value = String(seconds);
  slider.style.setProperty('--played', slider.value / DEMO_SECONDS);
  slider.setAttribute('aria-valuetext', `${clock(seconds)} of ${clock(DEMO_SECONDS)}`);
  $('time').textContent = `${clock(seconds)} / ${clock(DEMO_SECONDS)}`;
  status.seconds = seconds;
}

// While paused the address is a link to the moment shown: ?from=S with the seed it is drawn
// with, and the page's own switches; playing, it is the address the page was opened with.
function momentLink() {
  const given = new URLSearchParams(page.originalSearch);
  const link = new URLSearchParams();
  for (const name of ['seed', 'aspect', 'antialias']) if (given.has(name)) link.set(name, given.get(name));
  link.set('seed', String(status.seed));
  // At the end, its last frame: the link plays the last moment.
  const frame = Math.min(Math.floor(momentSeconds() / FRAME_SECONDS + 1e-6), page.velmo._velmo_to() - 1);
  link.set('from', (frame * FRAME_SECONDS).toFixed(2));
  if (given.has('to')) link.set('to', given.get('to'));
  return `${location.origin}${location.pathname}?${link}`;
}

function showMoment() {
  const url = status.paused || page.ended ? momentLink() : `${location.origin}${location.pathname}${page.originalSearch}`;
  if (url !== location.href) history.replaceState(null, '', url);
}

async function copyLink() {
  const link = momentLink();
  const button = $('link');
  try {
    await navigator.clipboard.writeText(link);
  } catch {
    // Where the clipboard API is refused: the text selected and copied the old way.
    const field = document.createElement('textarea');
    field.value = link;
    document.body.appendChild(field);
    field.select();
    document.execCommand('copy');
    field.remove();
  }
  status.copiedLink = link;
  button.textContent = 'Copied';
  setTimeout(() => (button.textContent = 'Copy link'), 1500);
}

let dragging = false;
let idleTimer = 0;
function showControls() {
  const controls = $('controls');
  if (!page.started || page.frameMode || status.state === 'failed') return;
  controls.hidden = false;
  controls.classList.remove('idle');
  stage.style.cursor = '';
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => {
    if (status.paused || page.ended || dragging) return;
    controls.classList.add('idle');
    stage.style.cursor = 'none';
  }, CONTROLS_IDLE_MS);
}

function setUpControls(velmo) {
  const marks = $('marks');
  for (let i = 0; i < velmo._velmo_event_count(); ++i) {
    const seconds = velmo._velmo_event_seconds(i);
    const mark = document.createElement('span');
    mark.style.left = `${(100 * seconds) / DEMO_SECONDS}%`;
    mark.title = `${seconds} s`;
    mark.addEventListener('click', () => seek(seconds));
    marks.appendChild(mark);
  }
  const slider = $('seek');
  slider.addEventListener('pointerdown', () => (dragging = true));
  document.addEventListener('pointerup', () => (dragging = false));
  document.addEventListener('pointercancel', () => (dragging = false));
  slider.addEventListener('input', () => seek(Number(slider.value)));
  // A video player's steps, not the range's 40 ms.
  slider.addEventListener('keydown', (event) => {
    const steps = { ArrowLeft: -5, ArrowDown: -5, ArrowRight: 5, ArrowUp: 5, PageDown: -30, PageUp: 30 };
    let to = null;
    if (event.key in steps) to = (status.seeking ? status.seekTo : momentSeconds()) + steps[event.key];
    else if (event.key === 'Home') to = 0;
    else if (event.key === 'End') to = DEMO_SECONDS;
    if (to === null || event.ctrlKey || event.altKey || event.metaKey) return;
    event.preventDefault();
    event.stopPropagation();
    seek(to);
  });
  $('play').addEventListener('click', togglePause);
  $('link').addEventListener('click', copyLink);
  for (const type of ['pointermove', 'pointerdown', 'keydown', 'focusin']) document.addEventListener(type, showControls);
}

// --- The page's life: load, start, play.

// One play of the demo in a fresh module instance on a fresh canvas.
async function load() {
  const old = $('canvas');
  const canvas = document.createElement('canvas');
  canvas.id = 'canvas';
  old.replaceWith(canvas);
  canvas.addEventListener('webglcontextlost', contextLost);
  canvas.addEventListener('webglcontextrestored', contextRestored);
  status.state = 'loading';

  const velmo = await makeInstance({
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    sound: { start: (seconds) => page.sound.start(seconds), position: () => page.sound.position() },
  });
  page.velmo = velmo;
  check(velmo, 'velmo_configure', location.search);
  for (const line of call(velmo, 'velmo_notices').split('\n')) if (line) notice(line);
  status.seed = velmo._velmo_seed() >>> 0;
  const given = new URLSearchParams(location.search);
  page.query = given.has('seed') ? location.search : `${location.search}${location.search ? '&' : '?'}seed=${status.seed}`;
  page.frameMode = velmo._velmo_frame() >= -24;
  let size;
  if (page.frameMode) {
    $('start').hidden = true;
    document.body.classList.add('frame');
    size = [velmo._velmo_picture_width(), velmo._velmo_picture_height()];
    canvas.style.width = `${size[0]}px`;
    canvas.style.height = `${size[1]}px`;
  } else {
    size = letterbox(canvas, velmo._velmo_aspect());
    $('fullscreen').hidden = !fullscreenAllowed();
  }
  check(velmo, 'velmo_open', '#canvas', size[0], size[1]);

  if (page.sound) page.sound.makeFirst(velmo._velmo_from() * FRAME_SECONDS);
  page.showLoading();
  await writeData(velmo, await page.pictures);
  // A step at a time, each a texture or a few objects, so that the page answers meanwhile.
  check(velmo, 'velmo_build');
  while (!velmo._velmo_built()) {
    check(velmo, 'velmo_build_step');
    await nextTask();
  }

  if (page.frameMode) {
    const frame = velmo._velmo_frame();
    while (velmo._velmo_fast_forward(frame, 25) > 0) await nextTask();
    check(velmo, 'velmo_hold_frame', frame);
    await nextRefresh();
    await nextRefresh();
    status.state = 'ready';
    document.title = `frame ${frame} ready`;
    return;
  }
  await page.soundReady;
  if (page.sound.problem) notice(page.sound.problem);
  page.base = wholeMemory(velmo, 0);
  // Started now, the scout has the whole demo by the time most viewers have clicked.
  runScout().catch((error) => console.warn(`No snapshots for seeking: ${error.message}`));
  const from = velmo._velmo_from();
  while (velmo._velmo_fast_forward(from, 25) > 0) await nextTask();
  // What the page had to make first is made: the rest of the music now.
  page.sound.makeAll();
  page.playFrom = from;
  setUpControls(velmo);
  status.state = 'ready';
  document.removeEventListener('click', takeEarlyGesture);
  document.removeEventListener('keydown', takeEarlyGesture);
  if (page.sound.ready && !page.sound.running) await waitForGesture();
  await start();
}

// A click, a tap or a key while the page loads lets the sound start then (Firefox takes a second
// or more to open its output), so that the demo starts as soon as it is ready.
function takeEarlyGesture(event) {
  if (status.state !== 'loading' || !page.sound || !page.sound.context) return;
  if (event.type === 'keydown' && (event.key === 'f' || event.key === 'F' || event.ctrlKey || event.altKey || event.metaKey)) return;
  if (!status.clickTime) status.clickTime = performance.now();
  page.sound.context.resume().catch(() => {});
}

// Browsers let a page make sound only after a click, a tap or a key. The key that starts it
// does nothing else.
function waitForGesture() {
  return new Promise((resolve) => {
    $('hint').textContent = 'Click, tap or press a key to start, with sound';
    const go = (event) => {
      if (event.type === 'keydown') {
        if (event.key === 'f' || event.key === 'F' || event.ctrlKey || event.altKey || event.metaKey) return;
        event.preventDefault();
        event.stopPropagation();
      }
      status.clickTime = performance.now();
      document.removeEventListener('click', go);
      document.removeEventListener('keydown', go, true);
      page.sound.context.removeEventListener('statechange', allowed);
      $('start').hidden = true;
      resolve();
    };
    // Some browsers let sound run without a gesture after all (a site the viewer plays often).
    const allowed = () => page.sound.running && go({ type: 'statechange' });
    document.addEventListener('click', go);
    document.addEventListener('keydown', go, true);
    page.sound.context.addEventListener('statechange', allowed);
  });
}

async function start() {
  $('start').hidden = true;
  let withSound = false;
  if (page.sound.ready) {
    withSound = await page.sound.allow();
    if (!withSound) notice('The browser did not let the page play sound: the demo plays silently.');
  }
  if (!status.clickTime) status.clickTime = performance.now();
  status.withSound = withSound;
  page.started = true;
  if (document.hidden) page.pauses.add('hidden');
  await reconcile();
  showControls();
}

// --- What the browser does to the page: hide it, resize it, take its context, its keys.

function contextLost(event) {
  event.preventDefault(); // tells the browser the page can take it back
  $('lost').hidden = false;
  $('lostText').textContent = "The browser took the page's WebGL context away; the demo waits for it to come back.";
  $('reload').hidden = true;
  status.contextLost = true;
  pause('context');
  clearTimeout(page.lostTimer);
  page.lostTimer = setTimeout(() => {
    $('lostText').textContent = 'The browser has not given the WebGL context back.';
    $('reload').hidden = false;
  }, RESTORE_WAIT_MS);
}

function contextRestored() {
  clearTimeout(page.lostTimer);
  try {
    check(page.velmo, 'velmo_context_restored');
  } catch (error) {
    fail(error.message);
    return;
  }
  $('lost').hidden = true;
  status.contextLost = false;
  status.contextRestores = (status.contextRestores || 0) + 1;
  // Nothing is on the canvas: a picture standing still is drawn again where it stood.
  if (page.pauses.has('user') || page.ended) seek(momentSeconds());
  resume('context');
}

function resized() {
  if (!page.velmo || page.frameMode) return;
  const [width, height] = letterbox($('canvas'), page.velmo._velmo_aspect());
  page.velmo._velmo_resize(width, height);
}

// Keys: the page's own (Space and K, F), the demo's, and the rest the browser's. A release goes
// where its press went, so no flag is left set and no toggle fires twice.
const keysDown = new Set();
const keyName = (event) => (event.key.length === 1 ? event.key.toLowerCase() : event.key);

// As the window's keyboard does when it loses the focus: every key held is let go.
function releaseKeys() {
  for (const key of keysDown) {
    page.velmo.ccall('velmo_key', 'number', ['string', 'number'], [key, 0]);
    status.keys.push(`${key} up`);
  }
  keysDown.clear();
}

function keyEvent(event) {
  if (!page.velmo || page.frameMode) return;
  const key = keyName(event);
  if (event.type === 'keyup') {
    if (keysDown.delete(key)) {
      page.velmo.ccall('velmo_key', 'number', ['string', 'number'], [event.key, 0]);
      status.keys.push(`${key} up`);
      event.preventDefault();
    }
    return;
  }
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  if (event.repeat) {
    if (keysDown.has(key)) event.preventDefault();
    return;
  }
  const onButton = event.target instanceof HTMLButtonElement; // whose Space is its own click
  if (key === 'f') {
    toggleFullscreen();
    event.preventDefault();
    return;
  }
  if ((key === ' ' && !onButton) || key === 'k') {
    togglePause();
    event.preventDefault();
    return;
  }
  if (!page.started) return;
  if (page.velmo.ccall('velmo_key', 'number', ['string', 'number'], [event.key, 1])) {
    keysDown.add(key);
    status.keys.push(`${key} down`);
    event.preventDefault();
  }
}

function visibilityChanged() {
  if (document.hidden) {
    releaseKeys();
    pause('hidden');
  } else {
    resume('hidden');
  }
}

async function main() {
  document.addEventListener('keydown', keyEvent);
  document.addEventListener('keyup', keyEvent);
  window.addEventListener('blur', releaseKeys);
  document.addEventListener('visibilitychange', visibilityChanged);
  window.addEventListener('resize', resized);
  document.addEventListener('fullscreenchange', resized);
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('again').addEventListener('click', playAgain);
  $('reload').addEventListener('click', () => location.reload());
  // Everything the first frame needs is asked for at once: the three WebAssembly modules compile
  // while they download, the pictures and the music are made as soon as theirs are here.
  const frameOnly = new URLSearchParams(location.search).has('frame');
  page.wasm = { velmo: compileWasm('velmo.wasm'), pictures: compileWasm('pictures.wasm') };
  page.wasm.velmo.catch(() => {}); // said when the instance is made
  let picturesMade = 0;
  page.showLoading = () => page.velmo && page.velmo._velmo_loading(100 * picturesMade);
  page.pictures = makePictures(page.wasm.pictures, (count) => {
    picturesMade += 1 / count;
    page.showLoading();
  });
  if (!frameOnly) {
    document.addEventListener('click', takeEarlyGesture);
    document.addEventListener('keydown', takeEarlyGesture);
    page.wasm.music = compileWasm('music.wasm');
    page.sound = new Sound();
    page.soundReady = page.sound.prepare(page.wasm.music);
  }
  try {
    await loadScript('velmo.js');
    await load();
  } catch (error) {
    // Opened from a file, most browsers refuse the page its module and data.
    fail(location.protocol === 'file:' ? `This page needs a web server: opened from a file, the browser does not let it ` +
      `load the demo (${error.message}). Serve its folder, for example with "python3 -m http.server" run in it, ` +
      'and open http://localhost:8000/.' : error.message);
  }
}

main();
