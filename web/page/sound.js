// The page's music. It is made in the page: a worker (music.js) composes the module and plays it
// through libmodplug from the same C++ and with the same settings as the window's player, a
// second at a time, and an AudioWorklet (musicplayer.js) plays each second as it arrives, at the
// music's own rate, one sample to a frame of the context. The first seconds are made at once,
// the rest ahead of the listener. Its position is what the listener hears. Pausing, going on and
// seeking are messages to the player, heard within a few milliseconds: the context itself is
// never suspended, which costs Firefox about a second each time.
'use strict';

const MUSIC_RATE = 44100;
const MAKE_FIRST = 10 * MUSIC_RATE; // frames made past a start before the rest
// Firefox answers getOutputTimestamp() and outputLatency by asking its audio output, in another
// process, while it holds its audio graph's lock (at every ask until it has a latency to keep).
// That wait deadlocks with its audio thread when a block of sound is under way: the page froze
// for good in 6 of 30 starts here asking at every frame, and in 3 of 30 asking once a second.
// In Firefox the page does without the output's latency (0.076 s here) rather than risk that.
const OUTPUT_ASKABLE = !/\bFirefox\//.test(navigator.userAgent);

class Sound {
  constructor() {
    try {
      this.context = new AudioContext({ sampleRate: MUSIC_RATE });
    } catch (error) {
      this.problem = `This browser offers no Web Audio at ${MUSIC_RATE} Hz (${error.message}): the demo plays silently.`;
    }
    this.held = null; // the position while paused or stopped
    this.stopped = false; // a start comes next, not a resume
    this.segment = { frame: null, sample: 0, playing: false }; // what the player last said
    this.command = 0;
    this.first = MAKE_FIRST; // frames to make before the rest
  }

  // Starts the worker making the music and the player taking it, with the music.wasm the page
  // compiled (a promise); resolves once the music is ready to play, or with `problem` said.
  async prepare(wasm) {
    if (!this.context) return;
    const silently = (why) => (this.problem = `The music cannot be made here (${why}): the demo plays silently.`);
    if (!this.context.audioWorklet) {
      silently('the browser offers no AudioWorklet, which needs a secure page: https, or http on this machine');
      return;
    }
    try {
      const [module] = await Promise.all([wasm, this.context.audioWorklet.addModule('musicplayer.js')]);
      this.node = new AudioWorkletNode(this.context, 'music-player', { numberOfInputs: 0, outputChannelCount: [2] });
      this.node.connect(this.context.destination);
      this.node.port.onmessage = (event) => event.data.id === this.command && (this.segment = event.data);
      const channel = new MessageChannel();
      this.node.port.postMessage({ music: channel.port2 }, [channel.port2]);
      this.worker = new Worker('music.js');
      const answer = new Promise((resolve) => {
        this.worker.onmessage = (event) => {
          if (event.data.made !== undefined) this.made = event.data.made;
          else resolve(event.data);
        };
        this.worker.onerror = (event) => resolve({ problem: `music.js: ${event.message || 'the worker did not start'}` });
      });
      this.worker.postMessage({ wasm: module, port: channel.port1, until: this.first }, [channel.port1]);
      const { problem } = await answer;
      if (problem) silently(problem);
      else this.ready = true;
    } catch (error) {
      silently(error.message || error);
    }
  }

  // The first seconds from `seconds` on, made before the rest.
  makeFirst(seconds) {
    this.first = Math.round(seconds * MUSIC_RATE) + MAKE_FIRST;
    if (this.worker) this.worker.postMessage({ until: this.first });
  }

  // The rest of the music, once the page has the time for it.
  makeAll() {
    if (this.ready) this.worker.postMessage({ until: Infinity });
  }

  get running() {
    return this.context && this.context.state === 'running';
  }

  // After a click or a key: resolves true once the browser lets the context run, false if it
  // does not within a few seconds.
  async allow() {
    if (!this.ready) return false;
    if (this.running) return true;
    const ran = new Promise((resolve) => this.context.addEventListener('statechange', () => this.running && resolve(true)));
    const refused = new Promise((resolve) => setTimeout(() => resolve(false), 3000));
    this.context.resume().catch(() => {});
    return Promise.race([ran, refused]);
  }

  // The context time of what is heard now, never ahead of the context's own clock.
  heardTime() {
    const context = this.context;
    if (OUTPUT_ASKABLE && context.getOutputTimestamp) {
      const stamp = context.getOutputTimestamp();
      // WebKitGTK 2.50 adds the context time to the stamp's performance time, which puts it in
      // the future: such a stamp is not used.
      if (stamp.performanceTime > 0 && stamp.performanceTime <= performance.now())
        return Math.min(context.currentTime, stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000);
    }
    // Without a stamp the context time moves in uneven steps as the browser renders ahead (up to
    // 90 ms in WebKitGTK): the wall clock carries it on at its mean offset, taken anew after a jump.
    const now = performance.now() / 1000;
    const offset = context.currentTime - now;
    this.meanOffset = this.meanOffset === undefined || Math.abs(offset - this.meanOffset) > 0.25 ? offset
      : this.meanOffset + 0.05 * (offset - this.meanOffset);
    return now + this.meanOffset - ((OUTPUT_ASKABLE && context.outputLatency) || context.baseLatency || 0);
  }

  tell(message, segment) {
    this.segment = { frame: null, ...segment };
    this.node.port.postMessage({ id: ++this.command, ...message });
  }

  // Plays from `seconds`, once its samples are made: until then, and until it is heard, the
  // position stays there.
  start(seconds) {
    const sample = Math.round(seconds * MUSIC_RATE);
    this.held = null;
    this.stopped = false;
    this.tell({ start: sample }, { sample, playing: true });
    this.worker.postMessage({ until: sample + MAKE_FIRST });
  }

  // Seconds into the music of what the listener hears now.
  position() {
    if (this.held !== null) return this.held;
    const { frame, sample, playing } = this.segment;
    const heard = frame === null || !playing ? 0 : Math.max(0, this.heardTime() * MUSIC_RATE - frame);
    return (sample + heard) / MUSIC_RATE;
  }

  get playing() {
    return this.held === null && this.segment.playing;
  }

  // Holds the position at what is heard now; the player stops at once and goes on from there.
  pause() {
    if (this.held !== null) return;
    this.held = this.position();
    this.tell({ pause: true }, { sample: this.held * MUSIC_RATE, playing: false });
  }

  resume() {
    if (this.held === null || this.stopped) return;
    this.tell({ resume: true }, { sample: this.held * MUSIC_RATE, playing: true });
    this.held = null;
  }

  // As pause(), until the next start().
  stop() {
    this.pause();
    this.stopped = true;
  }
}
