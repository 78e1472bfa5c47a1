// The page around the demo: loads the module and the data files, letterboxes the canvas, plays
// the music through Web Audio, starts on the first click or key where the browser asks for one,
// and shows the end and whatever went wrong. The demo itself is C++ (web/page.cpp), driven from
// here in the order web/page.h gives.
'use strict';

const $ = (id) => document.getElementById(id);
const stage = $('stage');

// What the tests and benchmarks read: how far the page got, and when.
const status = (window.velmoPage = { state: 'loading', message: '', notices: [], clickTime: 0, firstFrameTime: 0,
  withSound: false, framesPresented: 0, scriptSeconds: 0, soundSeconds: 0, refreshTime: 0 });

function fail(text) {
  status.state = 'failed';
  status.message = text;
  for (const id of ['start', 'end', 'fullscreen']) $(id).hidden = true;
  $('message').textContent = text;
  $('message').hidden = false;
}

// Something the demo goes on without (a picture, the sound): said at the bottom of the page.
function notice(text) {
  status.notices.push(text);
  $('notice').textContent = status.notices.join(' ');
  $('notice').hidden = false;
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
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

// The bytes of data/NAME, reporting each piece as it arrives. Throws an error naming the file.
async function fetchData(name, onBytes) {
  const what = `the data file data/${name}`;
  let response;
  try {
    response = await fetch(`data/${name}`);
  } catch (error) {
    throw new Error(`Cannot load ${what}: ${error.message}`);
  }
  if (!response.ok) throw new Error(`Cannot load ${what}: HTTP ${response.status} ${response.statusText}`.trim());
  const reader = response.body.getReader();
  const pieces = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    pieces.push(value);
    length += value.length;
    onBytes(value.length);
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

// An MPEG-1 Layer III file's frame count, sample rate, and the encoder delay and padding its LAME
// tag records; null without them.
function mp3Gap(bytes) {
  let at = 0;
  if (bytes[0] === 0x49 && bytes[1] === 0x44 && bytes[2] === 0x33) // an ID3v2 tag first
    at = 10 + ((bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9]);
  if (bytes.length < at + 200 || bytes[at] !== 0xff || (bytes[at + 1] & 0xfe) !== 0xfa) return null;
  const rate = [44100, 48000, 32000][(bytes[at + 2] >> 2) & 3];
  const name = (i) => String.fromCharCode(bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]);
  const side = (bytes[at + 3] >> 6) === 3 ? 17 : 32; // mono's side information is shorter
  const tag = at + 4 + side;
  if (!rate || (name(tag) !== 'Xing' && name(tag) !== 'Info')) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const flags = view.getUint32(tag + 4);
  if (!(flags & 1)) return null;
  const lame = tag + 12 + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
  const d = lame + 21;
  return { frames: view.getUint32(tag + 8), rate, delay: (bytes[d] << 4) | (bytes[d + 1] >> 4),
    padding: ((bytes[d + 1] & 15) << 8) | bytes[d + 2] };
}

// The music decoded by `context` as it was before encoding. Browsers take the MP3's encoder
// delay and padding off as its LAME tag asks; WebKitGTK's decoder keeps every frame's samples,
// which would put the music 25 ms late: the same is taken off here.
async function decodeMusic(context, bytes) {
  const gap = mp3Gap(bytes);
  const buffer = await context.decodeAudioData(bytes.buffer);
  const scale = buffer.sampleRate / (gap ? gap.rate : 1);
  if (!gap || Math.abs(buffer.length - gap.frames * 1152 * scale) > scale) return buffer;
  const DECODER_DELAY = 529; // samples every MP3 decoder adds in front of the encoder's delay
  const lead = Math.round((gap.delay + DECODER_DELAY) * scale);
  const length = Math.round((gap.frames * 1152 - gap.delay - gap.padding) * scale);
  const trimmed = new AudioBuffer({ length, numberOfChannels: buffer.numberOfChannels, sampleRate: buffer.sampleRate });
  for (let c = 0; c < buffer.numberOfChannels; ++c) trimmed.copyToChannel(buffer.getChannelData(c).subarray(lead, lead + length), c);
  return trimmed;
}

// The music, played from a decoded buffer. Its position is what the listener hears: the
// context time of the sample at the output now, less the time the music started.
class Sound {
  constructor() {
    try {
      this.context = new AudioContext();
    } catch (error) {
      this.problem = `This browser offers no Web Audio (${error.message}): the demo plays silently.`;
    }
  }

  async decode(bytes) {
    if (!this.context) return;
    try {
      this.buffer = await decodeMusic(this.context, bytes);
    } catch (error) {
      this.problem = `The music data/music.mp3 cannot be decoded here (${error.message || error}): the demo plays silently.`;
    }
  }

  get running() {
    return this.context && this.context.state === 'running';
  }

  // After a click or a key: resolves true once the browser lets the context run, false if it
  // does not within a few seconds.
  async allow() {
    if (!this.buffer) return false;
    if (this.running) return true;
    const ran = new Promise((resolve) => this.context.addEventListener('statechange', () => this.running && resolve(true)));
    const refused = new Promise((resolve) => setTimeout(() => resolve(false), 3000));
    this.context.resume().catch(() => {});
    return Promise.race([ran, refused]);
  }

  heardTime() {
    const context = this.context;
    if (context.getOutputTimestamp) {
      const stamp = context.getOutputTimestamp();
      // WebKitGTK 2.50 adds the context time to the stamp's performance time, which puts it in
      // the future: such a stamp is not used.
      if (stamp.performanceTime > 0 && stamp.performanceTime <= performance.now()) return stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    }
    // Without a stamp the context time moves in uneven steps as the browser renders ahead (up to
    // 90 ms in WebKitGTK): the wall clock carries it on at its mean offset, taken anew after a jump.
    const now = performance.now() / 1000;
    const offset = context.currentTime - now;
    this.meanOffset = this.meanOffset === undefined || Math.abs(offset - this.meanOffset) > 0.25 ? offset
      : this.meanOffset + 0.05 * (offset - this.meanOffset);
    return now + this.meanOffset - (context.outputLatency || context.baseLatency || 0);
  }

  start(seconds) {
    this.stop();
    this.source = this.context.createBufferSource();
    this.source.buffer = this.buffer;
    this.source.connect(this.context.destination);
    this.offset = seconds;
    this.startTime = this.context.currentTime;
    this.source.start(this.startTime, seconds);
  }

  position() {
    return this.offset + Math.max(0, this.heardTime() - this.startTime);
  }

  stop() {
    if (this.source) this.source.stop();
    this.source = null;
  }
}

// The canvas's box inside the stage at the demo's aspect, as the window letterboxes its view;
// returns its size in device pixels.
function letterbox(canvas, aspect) {
  let width = stage.clientWidth;
  let height = width / aspect;
  if (height > stage.clientHeight) {
    height = stage.clientHeight;
    width = height * aspect;
  }
  canvas.style.width = `${width}px`;
  canvas.style.height = `${height}px`;
  return [Math.max(1, Math.round(width * devicePixelRatio)), Math.max(1, Math.round(height * devicePixelRatio))];
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else if (stage.requestFullscreen) stage.requestFullscreen().catch((error) => notice(`No full screen: ${error.message}.`));
}

const page = {
  velmo: null, // the module instance of the current play
  sound: null,
  files: null, // data file name → bytes, loaded once for every play
  frameMode: false,
  playing: false,
};

function call(name, ...args) {
  const types = args.map((a) => (typeof a === 'string' ? 'string' : 'number'));
  return page.velmo.ccall(name, 'string', types, args);
}

function check(name, ...args) {
  const problem = call(name, ...args);
  if (problem) throw new Error(problem);
}

async function loadFiles(withMusic) {
  const listing = await fetchData('files.json', () => {});
  const sizes = JSON.parse(new TextDecoder().decode(listing));
  const names = Object.keys(sizes).filter((name) => withMusic || name !== 'music.mp3');
  const total = names.reduce((sum, name) => sum + sizes[name], 0);
  let received = 0;
  const loads = names.map((name) =>
    fetchData(name, (count) => {
      received += count;
      call('velmo_loading', Math.min(100, (100 * received) / total));
    }),
  );
  const files = {};
  (await Promise.allSettled(loads)).forEach((result, i) => {
    if (result.status === 'fulfilled') files[names[i]] = result.value;
    else notice(`${result.reason.message}: the demo ${names[i] === 'music.mp3' ? 'plays silently' : 'goes on without it'}.`);
  });
  return files;
}

// One play of the demo in a fresh module instance on a fresh canvas: the demo's state is its
// module's memory, so playing again starts from nothing.
async function play() {
  const old = $('canvas');
  const canvas = document.createElement('canvas');
  canvas.id = 'canvas';
  old.replaceWith(canvas);
  status.state = 'loading';

  let velmo;
  try {
    velmo = await createVelmo({
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      sound: { start: (seconds) => page.sound.start(seconds), position: () => page.sound.position() },
    });
  } catch (error) {
    throw new Error(`Cannot start velmo.wasm: ${error.message || error}`);
  }
  page.velmo = velmo;
  check('velmo_configure', location.search);
  page.frameMode = velmo._velmo_frame_mode() === 1;
  let size;
  if (page.frameMode) {
    document.body.classList.add('frame');
    size = [velmo._velmo_picture_width(), velmo._velmo_picture_height()];
    canvas.style.width = `${size[0]}px`;
    canvas.style.height = `${size[1]}px`;
  } else {
    size = letterbox(canvas, velmo._velmo_aspect());
    $('fullscreen').hidden = false;
  }
  check('velmo_open', size[0], size[1]);

  if (!page.files) {
    page.files = await loadFiles(!page.frameMode);
    if (!page.frameMode) {
      page.sound = new Sound();
      if (page.files['music.mp3']) await page.sound.decode(page.files['music.mp3']);
      if (page.sound.problem) notice(page.sound.problem);
    }
  }
  velmo.FS.mkdir('/data');
  for (const [name, bytes] of Object.entries(page.files)) velmo.FS.writeFile(`/data/${name}`, bytes);

  check('velmo_build');
  while (velmo._velmo_fast_forward(5) > 0) await nextTask();

  if (page.frameMode) {
    check('velmo_draw_frame');
    await nextRefresh();
    await nextRefresh();
    status.state = 'ready';
    document.title = `frame ${new URLSearchParams(location.search).get('frame')} ready`;
    return;
  }
  status.state = 'ready';
  if (page.sound.buffer && !page.sound.running) await waitForGesture();
  await start();
}

// Browsers let a page make sound only after a click or a key.
function waitForGesture() {
  return new Promise((resolve) => {
    $('start').hidden = false;
    const go = (event) => {
      if (event.type === 'keydown' && (event.key === 'f' || event.key === 'F')) return;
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
  let withSound = false;
  if (page.sound.buffer) {
    withSound = await page.sound.allow();
    if (!withSound) notice('The browser did not let the page play sound: the demo plays silently.');
  }
  if (!status.clickTime) status.clickTime = performance.now();
  check('velmo_play', withSound ? 1 : 0);
  status.withSound = withSound;
  status.state = 'playing';
  page.playing = true;
  requestAnimationFrame(refresh);
}

function refresh() {
  const began = performance.now();
  try {
    check('velmo_refresh');
    status.refreshTime += performance.now() - began;
  } catch (error) {
    page.playing = false;
    if (page.sound) page.sound.stop();
    fail(error.message);
    return;
  }
  if (!status.firstFrameTime && page.velmo._velmo_frames_presented() > 0) status.firstFrameTime = performance.now();
  status.framesPresented = page.velmo._velmo_frames_presented();
  status.scriptSeconds = page.velmo._velmo_script_seconds();
  if (status.withSound) status.soundSeconds = page.sound.position();
  if (page.velmo._velmo_running()) {
    requestAnimationFrame(refresh);
    return;
  }
  page.playing = false;
  page.sound.stop();
  status.state = 'ended';
  $('end').hidden = false;
}

function keyEvent(event) {
  if (event.repeat || !page.velmo) return;
  if ((event.key === 'f' || event.key === 'F') && !page.frameMode) {
    if (event.type === 'keydown') toggleFullscreen();
    return;
  }
  const down = event.type === 'keydown' ? 1 : 0;
  if (page.playing && page.velmo.ccall('velmo_key', 'number', ['string', 'number'], [event.key, down])) event.preventDefault();
}

function resized() {
  if (!page.velmo || page.frameMode) return;
  const [width, height] = letterbox($('canvas'), page.velmo._velmo_aspect());
  page.velmo._velmo_resize(width, height);
}

async function main() {
  document.addEventListener('keydown', keyEvent);
  document.addEventListener('keyup', keyEvent);
  window.addEventListener('resize', resized);
  document.addEventListener('fullscreenchange', resized);
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('again').addEventListener('click', () => {
    $('end').hidden = true;
    status.clickTime = status.firstFrameTime = 0;
    play().catch((error) => fail(error.message));
  });
  try {
    await loadScript('velmo.js');
    await play();
  } catch (error) {
    fail(error.message);
  }
}

main();
